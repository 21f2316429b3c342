// Aligned block buffers as whole pages mapped for each buffer: page-aligned, which covers every
// O_DIRECT alignment, zero-filled by the system, and handed back to it whole when freed, so the
// run's many large transfers leave no fragmented heap behind them.
#include "platform/aligned_buffer.h"

#include <sys/mman.h>

namespace sorvex::platform {

// mmap refuses a length of 0, which a transfer of nothing asks for: that gets a page too.
AlignedBuffer::AlignedBuffer(std::size_t size) : size_(size), data_(nullptr) {
    void* pages = mmap(nullptr, AlignedSize(size == 0 ? 1 : size), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        throw std::bad_alloc();
    }
    data_ = static_cast<std::uint8_t*>(pages);
}

AlignedBuffer::~AlignedBuffer() {
    munmap(data_, AlignedSize(size_ == 0 ? 1 : size_));
}

} // namespace sorvex::platform
