// The check of a kernel that the user brings, on the forms a kernel comes in: the stand-in's raw
// image as the build makes it, its ELF file, that image gzipped and behind a U-Boot header, an
// empty file, and images whose first word is no ARM branch.
#include "payload/chosen/kernel_check.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sorvex {
namespace {

constexpr std::size_t HeadSize = 64;

KernelProblem Judge(const fixtures::Bytes& file) {
    const std::size_t head = std::min(file.size(), HeadSize);
    return CheckKernelStart(std::span(file).first(head), static_cast<std::int64_t>(file.size()));
}

fixtures::Bytes WithFirstWord(fixtures::Bytes bytes, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
    }
    return bytes;
}

TEST(CheckKernelStart, TellsTheRawImageFromTheFormsAKernelComesIn) {
    fixtures::TestDirectory directory;
    const fixtures::Bytes raw = fixtures::ReadFile(KERNEL_IMAGE);
    const std::string gzipped = directory.File("kernel.gz");
    ASSERT_EQ(fixtures::Run("gzip -c " + fixtures::Quoted(KERNEL_IMAGE) + " > " +
                            fixtures::Quoted(gzipped)),
              0);
    // A U-Boot legacy header: its magic, big-endian, then 60 bytes this check does not read.
    fixtures::Bytes uboot{0x27, 0x05, 0x19, 0x56};
    uboot.resize(HeadSize, 0);
    uboot.insert(uboot.end(), raw.begin(), raw.end());

    using enum KernelProblem;
    struct Case {
        const char* what;
        fixtures::Bytes file;
        KernelProblem expected;
    };
    const std::vector<Case> cases = {
        {"the raw image", raw, None},
        {"a branch on a condition", WithFirstWord(raw, 0x1A000010), None},
        {"a branch with link", WithFirstWord(raw, 0xEB000010), None},
        {"the ELF file", fixtures::ReadFile(KERNEL_ELF), Elf},
        {"gzipped", fixtures::ReadFile(gzipped), Gzip},
        {"behind a U-Boot header", uboot, UBootImage},
        {"empty", {}, Empty},
        {"three bytes", {0xFE, 0x1F, 0x00}, NoArmBranch},
        {"a no-op first", WithFirstWord(raw, 0xE1A00000), NoArmBranch},
        {"a Thumb branch-and-exchange", WithFirstWord(raw, 0xFA000010), NoArmBranch},
        {"text", fixtures::Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, NoArmBranch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Judge(c.file), c.expected);
    }
}

} // namespace
} // namespace sorvex
