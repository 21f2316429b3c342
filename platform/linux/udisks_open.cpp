// The descriptor arrives inside the reply message, which closes it when freed: it is duplicated
// first. udisks2 reports a failed open(2) only as Error.Failed with the system's words for its
// errno ("Error opening device /dev/sdb: Device or resource busy"), so a busy device is told by
// those words, in the C locale or in this program's (udisks2 runs in the system's locale, which is
// the user's on a desktop).
#include "platform/linux/udisks_open.h"

#include "platform/linux/adopted_file.h"
#include "platform/linux/udisks_bus.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale.h>

namespace sorvex::platform {

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool SaysBusy(const std::string& message) {
    const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    const bool inC = c != nullptr && EndsWith(message, std::string(": ") + strerror_l(EBUSY, c));
    if (c != nullptr) {
        freelocale(c);
    }
    return inC || EndsWith(message, std::string(": ") + std::strerror(EBUSY));
}

} // namespace

UdisksOpened UdisksOpenDevice(const std::string& blockName, UdisksAccess access) {
    const SystemBus bus;
    if (bus.Get() == nullptr) {
        return {{UdisksAnswer::Absent, ""}, File()};
    }
    const bool install = access == UdisksAccess::ExclusiveUpdate;
    const char* mode = install ? "rw" : "r";
    const int flags = install ? O_EXCL | O_DIRECT : 0;
    BusReply reply;
    const int result = CallUdisks(
        bus, UdisksBlockObject(blockName), "org.freedesktop.UDisks2.Block", "OpenDevice",
        [&](sd_bus_message* call) {
            return sd_bus_message_append(call, "sa{sv}", mode, 1, "flags", "i", flags);
        },
        reply);
    UdisksReply answer = UdisksReplyOf(result, reply.error);
    if (answer.Answer == UdisksAnswer::Done) {
        int received = -1;
        if (sd_bus_message_read(reply.message, "h", &received) < 0) {
            return {{UdisksAnswer::Refused, "udisks2 handed over no descriptor"}, File()};
        }
        const int descriptor = fcntl(received, F_DUPFD_CLOEXEC, 3);
        if (descriptor < 0) {
            return {{UdisksAnswer::Refused, std::strerror(errno)}, File()};
        }
        return {answer, AdoptedFile(descriptor)};
    }
    if (answer.Answer == UdisksAnswer::Refused && SaysBusy(answer.Message)) {
        answer.Answer = UdisksAnswer::Busy;
    }
    return {answer, File()};
}

} // namespace sorvex::platform
