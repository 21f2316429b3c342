// Test firmware files built with the real firmware tool, as the installer builds them: each image
// as an extracted image file (or a raw image), the loader as a file, then "bootmerge -g mini".
#include "tests/payload/test_firmware.h"

#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t ExtractedDataOffset = 0x200;

// The image as the tool's extract operation leaves it: its entry, zeros, its data from 0x200.
std::vector<std::uint8_t> ExtractedImageFile(const TestImage& image) {
    std::vector<std::uint8_t> file(ExtractedDataOffset + image.data.size());
    std::copy_n("!ATA", 4, file.begin());
    WriteLe32(file, 0x04, 0x6F736F73);
    WriteLe32(file, 0x10, static_cast<std::uint32_t>(image.data.size()));
    WriteLe32(file, 0x14, image.address);
    WriteLe32(file, 0x18, image.entryOffset);
    WriteLe32(file, 0x24, 0xFFFFFFFF);
    std::copy(image.data.begin(), image.data.end(), file.begin() + ExtractedDataOffset);
    return file;
}

} // namespace

std::vector<std::uint8_t> BuildFirmware(const std::vector<TestImage>& images,
                                        const std::vector<std::uint8_t>& loader) {
    namespace fixtures = sorvex::fixtures;
    const fixtures::TestDirectory scratch;
    std::string command =
        fixtures::Quoted(BOOTMERGE) + " -g mini -o " + fixtures::Quoted(scratch.File("firmware"));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string file = scratch.File("image" + std::to_string(i));
        fixtures::WriteFile(file, images[i].raw ? images[i].data : ExtractedImageFile(images[i]));
        command += (images[i].raw ? " -l " : " -i ") + fixtures::Quoted(file);
    }
    fixtures::WriteFile(scratch.File("loader"), loader);
    command += " " + fixtures::Quoted(scratch.File("loader")) + fixtures::DiscardOutput;
    if (fixtures::Run(command) != 0)
        throw std::runtime_error("bootmerge failed: " + command);
    return fixtures::ReadFile(scratch.File("firmware"));
}

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | bytes[offset + 1] << 8 |
           bytes[offset + 2] << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
