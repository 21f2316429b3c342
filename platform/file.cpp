// The file handle's ownership, the same on every system; each system's file closes its own handle.
#include "platform/file.h"

namespace sorvex::platform {

File::File(File&& other) noexcept : handle_(other.handle_), lastError_(other.lastError_) {
    other.handle_ = InvalidHandle;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        lastError_ = other.lastError_;
        other.handle_ = InvalidHandle;
    }
    return *this;
}

File::~File() {
    Close();
}

} // namespace sorvex::platform
