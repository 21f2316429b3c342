// xxHash from Debian's libxxhash-dev, inlined from its header so both builds use the same code.
#include "payload/catalogue/content_hash.h"

#define XXH_INLINE_ALL
#include <cstdio>
#include <xxhash.h>

namespace sorvex {

namespace {
// Wraps the streaming and one-shot forms of XXH3. ContentHash owns a state from construction to
// destruction, held as a plain pointer that State casts back, so the header needs no xxHash type.
XXH3_state_t* State(void* state) {
    return static_cast<XXH3_state_t*>(state);
}
} // namespace

ContentHash::ContentHash() : state_(XXH3_createState()) {
    // A new state must be reset before its first update.
    XXH3_128bits_reset(State(state_));
}

ContentHash::~ContentHash() {
    XXH3_freeState(State(state_));
}

void ContentHash::Add(std::span<const std::uint8_t> bytes) {
    XXH3_128bits_update(State(state_), bytes.data(), bytes.size());
}

std::string ContentHash::Hex() const {
    // Taking the digest leaves the state unchanged, so more bytes can be added afterwards.
    const XXH128_hash_t hash = XXH3_128bits_digest(State(state_));
    // Two halves of 16 zero-padded digits, high half first, and the terminator.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return text;
}

std::string HashHex(std::span<const std::uint8_t> bytes) {
    ContentHash hash;
    hash.Add(bytes);
    return hash.Hex();
}

Hash128 HashOf(std::span<const std::uint8_t> bytes) {
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    return {hash.high64, hash.low64};
}

} // namespace sorvex
