// The SHA-256 of a file the user brings, as the people who publish a file give it, so that the
// user can compare the two. The system's own cryptography provides it (a hash the user trusts
// is one no one wrote for this program).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace sorvex::platform {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(std::span<const std::uint8_t> bytes);
    // The hash of everything added, as 64 lowercase hexadecimal digits; nothing may be added after.
    std::string Hex();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sorvex::platform
