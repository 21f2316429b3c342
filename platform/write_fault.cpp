// The write seam, empty unless a test installs a fault.
#include "platform/write_fault.h"

#include <utility>

namespace sorvex::platform {

namespace {
WriteFault& InstalledFault() {
    static WriteFault fault;
    return fault;
}
} // namespace

void SetWriteFault(WriteFault fault) {
    InstalledFault() = std::move(fault);
}

bool WriteFaultFires(std::int64_t position, std::size_t count) {
    const WriteFault& fault = InstalledFault();
    return fault && fault(position, count);
}

} // namespace sorvex::platform
