// Aligned block buffers on Windows: whole pages from VirtualAlloc, which start on a page boundary
// and so on every sector boundary that FILE_FLAG_NO_BUFFERING asks for, and come zero-filled.
#include "platform/aligned_buffer.h"

#include <windows.h>

namespace sorvex::platform {

// VirtualAlloc refuses a size of 0, which a transfer of nothing asks for: that gets a page too.
AlignedBuffer::AlignedBuffer(std::size_t size)
    : size_(size),
      data_(static_cast<std::uint8_t*>(VirtualAlloc(nullptr, AlignedSize(size == 0 ? 1 : size),
                                                    MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {
    if (data_ == nullptr) {
        throw std::bad_alloc();
    }
}

AlignedBuffer::~AlignedBuffer() {
    VirtualFree(data_, 0, MEM_RELEASE);
}

} // namespace sorvex::platform
