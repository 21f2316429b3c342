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

} // namespace sorvex
