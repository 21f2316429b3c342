// Build-time generator of LoaderStore: reads the loader binary and writes a C++ source that holds,
// for each loader byte, the smallest 16-bit value that DecodeLoaderValue turns into that byte.
#include "LoaderStore.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

namespace {

std::optional<std::array<std::uint16_t, 256>> SmallestValuePerByte() {
    std::array<std::uint16_t, 256> value{};
    std::array<bool, 256> found{};
    // Counting down, so the smallest value for each byte is the one kept.
    for (std::uint32_t candidate = std::numeric_limits<std::uint16_t>::max() + 1u;
         candidate-- > 0;) {
        std::uint8_t byte = DecodeLoaderValue(static_cast<std::uint16_t>(candidate));
        value[byte] = static_cast<std::uint16_t>(candidate);
        found[byte] = true;
    }
    for (bool each : found)
        if (!each)
            return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: sorvex_make_loader_store LOADER_BINARY OUTPUT_SOURCE\n";
        return 1;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 1;
    }
    std::vector<unsigned char> loader{std::istreambuf_iterator<char>(input), {}};
    if (input.bad() || loader.empty()) {
        std::cerr << "cannot read the loader from " << argv[1] << "\n";
        return 1;
    }
    auto encoding = SmallestValuePerByte();
    if (!encoding) {
        std::cerr << "the decoding rule cannot produce every byte\n";
        return 1;
    }

    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output
        << "// Generated at build time from the boot loader binary by sorvex_make_loader_store.\n"
           "#include \"LoaderStore.h\"\n\n"
           "const std::uint16_t LoaderStore[] = {";
    for (std::size_t i = 0; i < loader.size(); ++i)
        output << (i % 12 == 0 ? "\n    " : " ") << (*encoding)[loader[i]] << ",";
    output << "\n};\n\nconst std::size_t LoaderStoreLength = " << loader.size() << ";\n";
    output.close();
    if (!output) {
        std::cerr << "cannot write " << argv[2] << "\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
