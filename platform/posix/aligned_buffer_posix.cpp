// Aligned block buffers through the language's aligned allocation: page-aligned, which covers
// every O_DIRECT alignment.
#include "platform/aligned_buffer.h"

#include <cstring>

namespace sorvex::platform {

AlignedBuffer::AlignedBuffer(std::size_t size)
    : size_(size), data_(static_cast<std::uint8_t*>(
                       ::operator new (AlignedSize(size), std::align_val_t{BufferAlignment}))) {
    std::memset(data_, 0, AlignedSize(size));
}

AlignedBuffer::~AlignedBuffer() {
    ::operator delete (data_, std::align_val_t{BufferAlignment});
}

} // namespace sorvex::platform
