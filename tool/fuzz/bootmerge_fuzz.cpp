// libFuzzer target for bootmerge: turns arbitrary bytes into a firmware file, image files, a
// loader and an rsrc image, then runs the tool's own main on them the way its command line
// would: an extraction, a build from what was extracted and from raw bytes, and an extraction of
// the built firmware, whose checksum must then agree with its master entry.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <unistd.h>
#include <vector>

int bootmerge_main(int argc, char** argv);

namespace {

void write_file(const char* name, const std::string& bytes) {
    FILE* file = std::fopen(name, "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::abort();
    }
}

std::string read_file(const char* name) {
    std::string bytes;
    if (FILE* file = std::fopen(name, "rb")) {
        char block[4096];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
            bytes.append(block, got);
        }
        std::fclose(file);
    }
    return bytes;
}

int run_tool(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    std::string name = "bootmerge";
    argv.push_back(name.data());
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return bootmerge_main(static_cast<int>(argv.size() - 1), argv.data());
}

std::uint32_t little_endian_32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// A firmware file: the version word and the boot table come from the input, the rest of the
// header is zero, and the input's bytes follow from 0x4400 on, where built images start.
std::string firmware_from(FuzzedDataProvider& input) {
    std::string firmware(0x10A, '\0');
    const std::uint16_t version =
        input.ConsumeBool() ? static_cast<std::uint16_t>(input.ConsumeIntegralInRange(2, 3))
                            : input.ConsumeIntegral<std::uint16_t>();
    firmware.push_back(static_cast<char>(version & 0xFF));
    firmware.push_back(static_cast<char>(version >> 8));
    firmware.resize(0x4200, '\0');
    firmware += input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, 0x200));
    if (firmware.size() < 0x4400) {
        firmware.resize(0x4400, '\0');
    }
    firmware += input.ConsumeRandomLengthString(0x1000);
    return firmware;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The tool reads the rsrc image from its current directory, so every file lives in a private
    // one, in memory to keep the runs fast; it goes when the fuzzer ends normally.
    static char directory[] = "/dev/shm/bootmerge-fuzz-XXXXXX";
    if (mkdtemp(directory) == nullptr || chdir(directory) != 0) {
        std::abort();
    }
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const generations[] = {"1g", "dock", "mini", "Photo", "5g", "VIDEO"};
    const std::string generation = generations[input.ConsumeIntegralInRange(0, 5)];
    const bool verbose = input.ConsumeBool();
    const std::string image_number = input.ConsumeBool()
                                         ? std::to_string(input.ConsumeIntegralInRange(-2, 8))
                                         : input.ConsumeRandomLengthString(24);
    const std::string revision = input.ConsumeRandomLengthString(12);
    const int image_options = input.ConsumeIntegralInRange(0, 6);
    std::vector<std::string> images;
    for (int i = 0; i < image_options; ++i) {
        static const char* const choices[][2] = {
            {"-i", "extracted.bin"}, {"-i", "image.bin"}, {"-l", "raw.bin"}, {"-l", "loader.bin"}};
        const auto* choice = choices[input.ConsumeIntegralInRange(0, 3)];
        images.insert(images.end(), {choice[0], choice[1]});
    }
    write_file("image.bin", input.ConsumeRandomLengthString(0x800));
    write_file("raw.bin", input.ConsumeRandomLengthString(0x800));
    write_file("loader.bin", input.ConsumeRandomLengthString(0x800));
    write_file("apple_sw_5g_rcsc.bin", input.ConsumeRandomLengthString(0x800));
    write_file("fw.bin", firmware_from(input));

    std::vector<std::string> extract = {"-o", "extracted.bin", "-e", image_number, "fw.bin"};
    if (verbose) {
        extract.insert(extract.begin(), "-v");
    }
    run_tool(extract);

    std::vector<std::string> build = {"-g", generation, "-r", revision, "-o", "built.bin"};
    if (verbose) {
        build.insert(build.begin(), "-v");
    }
    build.insert(build.end(), images.begin(), images.end());
    build.push_back("loader.bin");
    if (run_tool(build) != 0) {
        return 0;
    }
    // A firmware that the tool built must give its master image back, with a matching checksum.
    if (run_tool({"-o", "master.bin", "-e", "0", "built.bin"}) != 0) {
        std::abort();
    }
    const std::string master = read_file("master.bin");
    std::uint32_t sum = 0;
    for (std::size_t i = 0x200; i < master.size(); ++i) {
        sum += static_cast<unsigned char>(master[i]);
    }
    if (master.size() != 0x200 + std::size_t{little_endian_32(master, 0x10)} ||
        sum != little_endian_32(master, 0x1C)) {
        std::abort();
    }
    return 0;
}
