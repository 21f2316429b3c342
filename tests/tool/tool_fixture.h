// Shared ground of the bootmerge tests: a private working directory per test, the built tool run
// inside it, and the firmware format written out independently of the tool so that its files can
// be checked byte for byte.
#pragma once

#include "tests/fixtures/test_directory.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace tool_test {

// What one run of the tool left behind.
struct tool_result {
    int status = -1;
    std::string out;
    std::string err;
};

// The 40-byte image record, with the values that the tool puts into entries it makes.
struct entry_fields {
    std::string type = "!ATA";
    std::uint32_t id = 0x6F736F73;
    std::string reserved = std::string(4, '\0');
    std::uint32_t devOffset = 0;
    std::uint32_t len = 0;
    std::uint32_t addr = 0;
    std::uint32_t entryOffset = 0;
    std::uint32_t chksum = 0;
    std::uint32_t vers = 0;
    std::uint32_t loadAddr = 0xFFFFFFFF;
};

// Inline, so that each is made before any test table in a file that includes this copies it.
inline const std::string usage_text =
    "Usage: bootsplice [-h]\n"
    "       bootsplice [-v] -o outfile -e img_no fw_file\n"
    "       bootsplice [-v] -g gen [-r rev] -o outfile [-i img_from_-e]* [-l raw_img]* ldr_img\n"
    "\n"
    "  -g:    set target ipod generation, valid options are: 1g, 2g, 3g\n"
    "         4g, 5g, scroll, touch, dock, mini, photo, color, nano and video\n"
    "  -e:    extract the image at img_no in boot table to outfile\n"
    "         fw_file is an original firmware image\n"
    "         the original firmware has the sw at 0, and a flash updater at 1\n"
    "  -i|-l: create new image to outfile\n"
    "         up to 5 images, any of -i or -l allowed\n"
    "         -i: image extracted with -e, load and entry address preserved\n"
    "         -l: raw image, loaded to 0x28000000, entry at 0x00000000\n"
    "\t     -r: set master revision to rev (for example 210 for 2.10)\n"
    "             may be needed if newest -e img is not the same as the flash rev\n"
    "         ldr_img is the Sorvex loader binary.\n"
    "         first image is loaded by default, 2., 3., 4. or 5. loaded if\n"
    "         rew, menu, play or ff is hold while booting\n"
    "\n"
    "  -v: verbose\n"
    "\n"
    " This program is used to create a bootable ipod image.\n"
    "\n";
inline const std::string build_message_v2 =
    "Generating firmware image compatible with 1g, 2g and 3g iPods...\n";
inline const std::string build_message_v3 =
    "Generating firmware image compatible with iPod mini, 4g and iPod photo...\n";

std::string encode(const entry_fields& entry);
void put32(std::string& bytes, std::size_t at, std::uint32_t value);
void put(std::string& bytes, std::size_t at, std::string_view part);
std::uint32_t byte_sum(std::string_view bytes);
// Deterministic, varied bytes (no long runs of one value), different for each seed.
std::string pattern(std::size_t length, unsigned seed);
// The firmware header: banner, magic, 0x4000, 0x010C and the format version.
std::string header(std::uint16_t version);
// An extracted image file: the entry, zeros up to 0x200, then the data.
std::string extracted_image(const entry_fields& entry, std::string_view data);
// The two lines that the tool prints for an entry under a prefix.
std::string printed(const entry_fields& entry, const std::string& prefix);

class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override;

    std::filesystem::path path(const std::string& name) const { return work_ / name; }
    void write_file(const std::string& name, std::string_view bytes) const;
    std::string read_file(const std::string& name) const;
    // Runs the built tool with the working directory as its current directory.
    tool_result run(const std::vector<std::string>& arguments) const;
    // The same, with standard output sent to the given file and not kept in the result.
    tool_result run_with_output_to(const std::filesystem::path& out,
                                   const std::vector<std::string>& arguments) const;
    // Fails the test at the first byte where the two differ.
    static void expect_same_bytes(const std::string& actual, const std::string& expected);

  private:
    // The tool's streams are caught beside its working directory, out of the files it works on.
    sorvex::fixtures::TestDirectory base_;
    std::filesystem::path work_;
};

} // namespace tool_test
