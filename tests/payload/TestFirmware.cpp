// Test firmware files built with the real firmware tool, as the installer builds them: each image
// as an extracted image file (or a raw image), the loader as a file, then "bootmerge -g mini".
#include "TestFirmware.h"

#include "tests/fixtures/test_directory.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// Builds a firmware file by running bootmerge on files in a scratch directory. BuildFirmware
// writes one file per image and one for the loader, collects their names in a single command line,
// runs it and reads the result back. A file that cannot be written or opened, or a command that
// fails, ends in a std::runtime_error. ReadLe32 and WriteLe32 handle the little-endian words of
// the entries.
constexpr std::size_t ExtractedDataOffset = 0x200;

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so one test covers opening and
    // writing.
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

// The image as the tool's extract operation leaves it: its entry, zeros, its data from 0x200.
std::vector<std::uint8_t> ExtractedImageFile(const TestImage& image) {
    // The vector starts zeroed, so the words that are not set here, such as those at 0x0C and
    // 0x1C, stay 0.
    std::vector<std::uint8_t> file(ExtractedDataOffset);
    std::copy_n("!ATA", 4, file.begin());
    WriteLe32(file, 0x04, 0x6F736F73);
    WriteLe32(file, 0x10, static_cast<std::uint32_t>(image.data.size()));
    WriteLe32(file, 0x14, image.address);
    WriteLe32(file, 0x18, image.entryOffset);
    WriteLe32(file, 0x24, 0xFFFFFFFF);
    file.insert(file.end(), image.data.begin(), image.data.end());
    return file;
}

// Keeps spaces and other shell characters in a path literal; the path itself must not contain a
// single quote.
std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

} // namespace

std::vector<std::uint8_t> BuildFirmware(const std::vector<TestImage>& images,
                                        const std::vector<std::uint8_t>& loader) {
    // Has to live until the result has been read, as the tool's input and output are all inside
    // it.
    sorvex::fixtures::TestDirectory scratch;
    std::filesystem::path directory = scratch.Path();
    std::string command = Quoted(BOOTMERGE) + " -g mini -o " + Quoted(directory / "firmware");
    for (std::size_t i = 0; i < images.size(); ++i) {
        std::filesystem::path file = directory / ("image" + std::to_string(i));
        // The same flag picks the file's form here and its option below; the two must agree, or
        // the tool would take an entry for data or the reverse.
        WriteFile(file, images[i].raw ? images[i].data : ExtractedImageFile(images[i]));
        command += (images[i].raw ? " -l " : " -i ") + Quoted(file);
    }
    WriteFile(directory / "loader", loader);
    command += " " + Quoted(directory / "loader") + " > /dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("bootmerge failed: " + command);
    return ReadFileBytes((directory / "firmware").c_str());
}

// The top byte is cast before its shift, since as an int a value from 0x80 up would run into the
// sign bit. The caller makes sure that four bytes follow offset.
std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | bytes[offset + 1] << 8 |
           bytes[offset + 2] << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// The lowest byte goes first: 0x6F736F73 is stored as 73 6F 73 6F.
void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> ReadFileBytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error(std::string("cannot open ") + path);
    return {std::istreambuf_iterator<char>(file), {}};
}
