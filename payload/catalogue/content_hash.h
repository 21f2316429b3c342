// A strong hash of bytes, the one the build records for what the installer carries: XXH3 with
// 128 bits, as xxhsum -H2 writes it (32 lower-case hexadecimal digits).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sorvex {

class ContentHash {
  public:
    ContentHash();
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;
    ~ContentHash();

    void Add(std::span<const std::uint8_t> bytes);
    std::string Hex() const;

  private:
    void* state_;
};

std::string HashHex(std::span<const std::uint8_t> bytes);

// The same hash of a short stretch as a value, to tell later whether the stretch still holds the
// same bytes without keeping them.
struct Hash128 {
    std::uint64_t High = 0;
    std::uint64_t Low = 0;
    bool operator==(const Hash128&) const = default;
};

Hash128 HashOf(std::span<const std::uint8_t> bytes);

} // namespace sorvex
