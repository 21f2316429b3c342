// A block buffer aligned for uncached writes, which need both the buffer and the transfer size on
// sector (here: page) boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

namespace sorvex::platform {

inline constexpr std::size_t BufferAlignment = 4096;

// The size rounded up to whole alignment units: what each system allocates for a buffer.
constexpr std::size_t AlignedSize(std::size_t size) {
    return (size + BufferAlignment - 1) / BufferAlignment * BufferAlignment;
}

class AlignedBuffer {
  public:
    // Zero-filled; the size is rounded up to the alignment so whole-page transfers stay in bounds.
    explicit AlignedBuffer(std::size_t size);
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    ~AlignedBuffer();

    std::span<std::uint8_t> Bytes() { return {data_, size_}; }

  private:
    std::size_t size_;
    std::uint8_t* data_;
};

} // namespace sorvex::platform
