// Windows' own cryptography (CNG), present on every Windows the installer runs on.
#include "platform/sha256.h"

// bcrypt.h needs the types that windows.h defines.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace sorvex::platform {

// Computes a SHA-256 digest over data that arrives in pieces. The constructor opens the provider
// and a hash object on it, Add feeds that object in order, and Hex finishes it and returns 64
// lowercase digits. The hash is not created as reusable, so Hex comes last and once. Failures are
// thrown as std::runtime_error.
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

} // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!Succeeded(
            BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
        // The destructor does not run when a constructor throws, so a provider already opened is
        // closed here.
        if (state_->algorithm != nullptr) {
            BCryptCloseAlgorithmProvider(state_->algorithm, 0);
        }
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() {
    // The hash goes before the provider it was created from.
    if (state_->hash != nullptr) {
        BCryptDestroyHash(state_->hash);
    }
    BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::Add(std::span<const std::uint8_t> bytes) {
    // The length is passed as a 32-bit ULONG, so 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB.
    constexpr std::size_t Largest = 1U << 30;
    while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), Largest);
        if (!Succeeded(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data()),
                                      static_cast<ULONG>(count), 0))) {
            throw std::runtime_error("SHA-256 failed");
        }
        bytes = bytes.subspan(count);
    }
}

std::string Sha256::Hex() {
    std::array<UCHAR, 32> digest{};
    if (!Succeeded(BCryptFinishHash(state_->hash, digest.data(), digest.size(), 0))) {
        throw std::runtime_error("SHA-256 failed");
    }
    std::string hex;
    for (const UCHAR byte : digest) {
        // Two digits and the terminating zero; 10 gives "0a".
        std::array<char, 3> digits{};
        std::snprintf(digits.data(), digits.size(), "%02x", byte);
        hex += digits.data();
    }
    return hex;
}

} // namespace sorvex::platform
