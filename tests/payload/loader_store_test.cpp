// LoaderStore against the loader binary it was generated from, and the decoding rule itself.
#include "LoaderStore.h"
#include "tests/fixtures/bytes.h"

#include <gtest/gtest.h>

namespace {

// Decodes the generated table back to the loader binary and pins DecodeLoaderValue on chosen
// values. The lengths are compared first, with a fatal check, so that the loop cannot index past
// the loader's bytes.
TEST(LoaderStore, DecodesToTheLoaderByteForByte) {
    std::vector<std::uint8_t> loader = sorvex::fixtures::ReadFile(LOADER_BINARY);
    ASSERT_EQ(LoaderStoreLength, loader.size());
    for (std::size_t i = 0; i < LoaderStoreLength; ++i)
        ASSERT_EQ(DecodeLoaderValue(LoaderStore[i]), loader[i]) << "byte " << i;
}

TEST(LoaderStore, DecodingReversesTheFiveDecimalDigits) {
    struct Case {
        std::uint16_t value;
        std::uint8_t byte;
    };
    // The digits are padded to five before the reversal, so 1 gives 10000 and not 1; the result is
    // then cut to its low byte.
    const Case cases[] = {
        {0, 0x00},     // 00000 -> 0
        {1, 0x10},     // 00001 -> 10000 = 0x2710
        {25, 0x20},    // 00025 -> 52000 = 0xCB20
        {10000, 0x01}, // 10000 -> 1
        {12345, 0x31}, // 12345 -> 54321 = 0xD431
        {65535, 0x34}, // 65535 -> 53556 = 0xD134
    };
    for (const Case& test : cases)
        EXPECT_EQ(DecodeLoaderValue(test.value), test.byte) << test.value;
}

} // namespace
