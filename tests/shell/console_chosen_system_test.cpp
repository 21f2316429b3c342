// sorvex-install with a kernel and a root image that the user brings, made by their own tools
// (mke2fs, gzip, xz, zstd, mkfs.fat, sfdisk): what it installs, byte for byte, and what it refuses
// before anything is written, with the file and the rule named.
#include "disk/disk_map.h"
#include "disk/little_endian.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/shell/console_run.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::Quoted;

std::string Sha256Of(const std::string& path) {
    return RunInstaller(Quoted(path), "", SHA256SUM).output.substr(0, 64);
}

// A raw kernel image as a kernel build's objcopy leaves it: a branch first, then its body.
Bytes KernelBytes(std::int64_t length, std::uint32_t seed) {
    Bytes kernel = fixtures::PatternBytes(length, seed);
    if (length >= 4) {
        PutLe32(kernel, 0, 0xEA000010);
    }
    return kernel;
}

// An ext3 file system of the given size in KiB, with a file in it, as the advice says to make one.
std::string MakeRootImage(const fixtures::TestDirectory& directory, const std::string& name,
                          int kibibytes, const std::string& options = "-t ext3 -I 128") {
    const std::string tree = directory.File(name + ".tree");
    std::filesystem::create_directories(tree + "/etc");
    fixtures::WriteFile(tree + "/etc/hostname", {'m', 'i', 'n', 'i', '\n'});
    const std::string image = directory.File(name);
    EXPECT_EQ(fixtures::Run(std::string(MKE2FS) + " -q -F -b 1024 " + options + " -d " +
                            Quoted(tree) + " " + Quoted(image) + " " + std::to_string(kibibytes) +
                            "k" + fixtures::DiscardOutput + " 2>&1"),
              0);
    return image;
}

// The file compressed by its own program; "raw" leaves it as it is.
std::string Compressed(const std::string& path, const std::string& form) {
    if (form == "raw") {
        return path;
    }
    const std::string program = form == "gzip" ? "gzip -kn" : form == "xz" ? "xz -k" : "zstd -q";
    const std::string suffix = form == "gzip" ? ".gz" : form == "xz" ? ".xz" : ".zst";
    EXPECT_EQ(fixtures::Run(program + " " + Quoted(path)), 0);
    return path + suffix;
}

// The kernel line --info prints for the player.
std::string KernelInfo(const std::string& kernel) {
    return "  Kernel: " + std::to_string(fixtures::SizeOf(kernel)) + " bytes, SHA-256 " +
           Sha256Of(kernel) + "\n";
}

TEST(ConsoleChosenSystem, InstallsTheChosenFilesAsTheyAre) {
    struct Case {
        const char* form;
        int imageKibibytes;
        std::int64_t kernelLength;
        bool forced; // a kernel without a branch first, taken with --force-kernel
    };
    const Case cases[] = {
        {"raw", 32130, 4096, false},
        {"gzip", 8192, 200 * 1024, false},
        {"xz", 20000, 1024 * 1024 + 3, false},
        {"zstd", 2048, 64 * 1024, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.imageKibibytes) + " KiB");
        fixtures::TestDirectory directory;
        fixtures::PlayerTestDisk player{directory};
        const std::string image = MakeRootImage(directory, "root.img", c.imageKibibytes);
        const std::string given = Compressed(image, c.form);
        const std::string kernel = directory.File("Image");
        Bytes kernelBytes = KernelBytes(c.kernelLength, 7);
        if (c.forced) {
            PutLe32(kernelBytes, 0, 0xE1A00000); // a NOP first, as some images begin
        }
        fixtures::WriteFile(kernel, kernelBytes);

        const Outcome outcome = RunInstaller(
            "--yes --no-eject --kernel " + Quoted(kernel) + " --root-image " + Quoted(given) +
            " --kernel-sha256 " + Sha256Of(kernel) + (c.forced ? " --force-kernel" : ""));
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        for (const std::string& line :
             {"Kernel: " + kernel + " (" + std::to_string(c.kernelLength) + " bytes)\n" +
                  "  SHA-256: " + Sha256Of(kernel) + "\n",
              "Root image: " + given, "  SHA-256: " + Sha256Of(given) + "\n",
              "the root filesystem from " + given}) {
            EXPECT_TRUE(Contains(outcome.output, line)) << line << "\n" << outcome.output;
        }
        EXPECT_EQ(Contains(outcome.output, "Warning: the kernel file"), c.forced);

        const Bytes disk = fixtures::ReadFile(player.Image());
        const Bytes& original = player.Original();
        const Bytes imageBytes = fixtures::ReadFile(image);
        const auto written = static_cast<std::ptrdiff_t>(imageBytes.size());
        EXPECT_TRUE(std::equal(imageBytes.begin(), imageBytes.end(), disk.begin() + LinuxOffset))
            << "the partition does not start with the image";
        EXPECT_TRUE(std::equal(disk.begin() + LinuxOffset + written, disk.begin() + PlanEnd,
                               original.begin() + LinuxOffset + written))
            << "the partition behind the image changed";
        EXPECT_TRUE(std::equal(disk.begin() + PlanEnd, disk.end(), original.begin() + PlanEnd))
            << "the music partition changed";
        const std::string partition = directory.File("written.img");
        fixtures::WriteFile(
            partition, Bytes(disk.begin() + LinuxOffset, disk.begin() + LinuxOffset + written));
        EXPECT_EQ(fixtures::Run(std::string(E2FSCK) + " -fn " + Quoted(partition) +
                                fixtures::DiscardOutput + " 2>&1"),
                  0);
        const Outcome info = RunInstaller("--info");
        EXPECT_TRUE(Contains(info.output, KernelInfo(kernel))) << info.output;
    }
}

// Every refusal comes before the player is written, and names the file and the rule.
TEST(ConsoleChosenSystem, RefusesAFileThatCannotBeUsedAndWritesNothing) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    fixtures::TestDirectory files;
    const auto file = [&](const std::string& name, const Bytes& bytes) {
        fixtures::WriteFile(files.File(name), bytes);
        return files.File(name);
    };
    const std::string good = MakeRootImage(files, "good.img", 4096);
    const std::string tooLarge = MakeRootImage(files, "large.img", 40000);
    const std::string tooLargeXz = Compressed(tooLarge, "xz");
    const std::string cutGzip = Compressed(MakeRootImage(files, "cut.img", 4096), "gzip");
    std::filesystem::resize_file(cutGzip, fixtures::SizeOf(cutGzip) / 2);
    const std::string damagedXz = Compressed(MakeRootImage(files, "damaged.img", 4096), "xz");
    Bytes xz = fixtures::ReadFile(damagedXz);
    xz[xz.size() / 2] ^= 0x40;
    fixtures::WriteFile(damagedXz, xz);
    const std::string fat = files.File("fat.img");
    EXPECT_EQ(fixtures::Run("mkfs.fat -C " + Quoted(fat) + " 4096" + fixtures::DiscardOutput), 0);
    const std::string wholeDisk = files.File("disk.img");
    fixtures::MakeSparseFile(wholeDisk, 8 * fixtures::MiB);
    EXPECT_EQ(fixtures::Run("echo 'start=2048, type=83' | " + std::string(SFDISK) + " -q " +
                            Quoted(wholeDisk) + fixtures::DiscardOutput),
              0);
    // ext4 as mke2fs makes it, with each feature the check would name before extents left out.
    const std::string ext4 = MakeRootImage(
        files, "ext4.img", 4096,
        "-t ext4 -I 128 -O ^metadata_csum,^64bit,^flex_bg,^huge_file,^dir_nlink,^extra_isize");
    const std::string wideInodes = MakeRootImage(files, "inodes.img", 4096, "-t ext3 -I 256");
    const std::string kernel = file("Image", KernelBytes(100 * 1024, 3));
    const std::string gzipKernel = Compressed(file("zImage", KernelBytes(100 * 1024, 4)), "gzip");
    Bytes uImage = KernelBytes(100 * 1024, 5);
    PutLe32(uImage, 0, 0x56190527); // the U-Boot header's magic, 27 05 19 56 on the disk
    const std::string noBranch = file("noBranch", fixtures::PatternBytes(1000, 9));

    struct Case {
        std::string arguments;
        std::string says;
    };
    const std::string kernelIs = "The kernel file ";
    const std::string imageIs = "The root image ";
    const Case cases[] = {
        {"--root-image " + Quoted(tooLarge),
         imageIs + "\"" + tooLarge +
             "\" cannot be used: its file system is 40960000 bytes, "
             "more than the Linux partition's 32901120"},
        {"--root-image " + Quoted(tooLargeXz), "its file system is 40960000 bytes"},
        {"--root-image " + Quoted(cutGzip), "its gzip stream is damaged or cut short"},
        {"--root-image " + Quoted(damagedXz), "its xz stream is damaged or cut short"},
        {"--root-image " + Quoted(fat), "it is a FAT file system"},
        {"--root-image " + Quoted(wholeDisk), "it holds a partition table"},
        {"--root-image " + Quoted(ext4), "the file system feature extent"},
        {"--root-image " + Quoted(wideInodes), "its inodes are 256 bytes"},
        {"--root-image " + Quoted(files.File("missing.img")), "there is no such file"},
        {"--root-image " + Quoted(files.Path()), "it is a folder"},
        {"--root-image " + Quoted(good) + " --root-image-sha256 " + std::string(64, 'a'),
         "its SHA-256 is " + Sha256Of(good) + ", not the " + std::string(64, 'a')},
        {"--kernel " + Quoted(file("vmlinux", fixtures::ReadFile("/bin/true"))),
         "it is an ELF file"},
        {"--kernel " + Quoted(gzipKernel), "it is a gzip stream"},
        {"--kernel " + Quoted(file("uImage", uImage)), "it is a U-Boot image"},
        {"--kernel " + Quoted(file("empty", {})),
         kernelIs + "\"" + files.File("empty") + "\" cannot be used: it is empty"},
        {"--kernel " + Quoted(noBranch), "give --force-kernel"},
        {"--kernel " + Quoted(kernel) + " --kernel-sha256 " + std::string(64, '0'),
         "its SHA-256 is " + Sha256Of(kernel)},
        {"--kernel " + Quoted(file("huge", KernelBytes(7 * fixtures::MiB, 6))),
         "does not fit in the firmware partition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = RunInstaller("--yes " + c.arguments);
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, c.says)) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, "othing was written to the player")) << outcome.output;
        EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
    }
}

// The room a kernel has is what the real tool and the write order leave: a kernel of exactly that
// many bytes is installed, one byte more is refused with the room given.
TEST(ConsoleChosenSystem, TakesAKernelAsLargeAsTheRoomLeftAndNotOneByteMore) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const std::string kernel = directory.File("Image");
    fixtures::WriteFile(kernel, KernelBytes(7 * fixtures::MiB, 1));
    const std::string said = RunInstaller("--yes --kernel " + Quoted(kernel)).output;
    const std::string marker = "this player has room for a kernel of ";
    ASSERT_TRUE(Contains(said, marker)) << said;
    const std::int64_t room = std::stoll(said.substr(said.find(marker) + marker.size()));
    ASSERT_GT(room, 0);

    fixtures::WriteFile(kernel, KernelBytes(room + 1, 1));
    const Outcome refused = RunInstaller("--yes --kernel " + Quoted(kernel));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.output, marker + std::to_string(room) + " bytes"))
        << refused.output;
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());

    fixtures::WriteFile(kernel, KernelBytes(room, 1));
    const Outcome installed = RunInstaller("--yes --no-eject --kernel " + Quoted(kernel));
    EXPECT_EQ(installed.status, 0) << installed.output;
    EXPECT_TRUE(Contains(RunInstaller("--info").output, KernelInfo(kernel)));
}

// Only the firmware is written; the root filesystem of an earlier install stays byte for byte. A
// player without one of this installer's is refused as it is.
TEST(ConsoleChosenSystem, KeepsTheRootFilesystemOfAnInstalledPlayer) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const std::string kernel = directory.File("Image");
    fixtures::WriteFile(kernel, KernelBytes(300 * 1024, 2));
    const std::string keep = "--yes --no-eject --keep-root-filesystem --kernel " + Quoted(kernel);

    const Outcome refused = RunInstaller(keep);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.output, "has no root filesystem of this installer to keep"))
        << refused.output;
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());

    ASSERT_EQ(RunInstaller("--yes --no-eject").status, 0);
    const Bytes linuxBefore = fixtures::ReadBytes(player.Image(), LinuxOffset, LinuxPartitionSize);
    const Outcome kept = RunInstaller(keep);
    EXPECT_EQ(kept.status, 0) << kept.output;
    EXPECT_TRUE(Contains(kept.output, "nothing; the root filesystem the player has is kept"));
    EXPECT_TRUE(fixtures::ReadBytes(player.Image(), LinuxOffset, LinuxPartitionSize) ==
                linuxBefore);
    EXPECT_TRUE(Contains(RunInstaller("--info").output, KernelInfo(kernel)));
}

TEST(ConsoleChosenSystem, RefusesOptionsThatDoNotGoTogether) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const std::pair<const char*, const char*> cases[] = {
        {"--kernel Image --kernel-sha256 abc", "'abc' is not a SHA-256"},
        {"--force-kernel", "--kernel-sha256 and --force-kernel need --kernel FILE"},
        {"--root-image-sha256 "
         "0000000000000000000000000000000000000000000000000000000000000000",
         "--root-image-sha256 needs --root-image FILE"},
        {"--root-image a.img --keep-root-filesystem", "cannot be used together"},
        {"--restore --kernel Image", "are for an installation only"},
        {"--info --root-image a.img", "are for an installation only"},
        {"--kernel", "--kernel needs a value"},
        {"--kernel a --kernel b", "--kernel is given twice, with different values"},
    };
    for (const auto& [arguments, says] : cases) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = RunInstaller(arguments, "yes\n");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(Contains(outcome.output, says)) << outcome.output;
        EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
    }
}

} // namespace
} // namespace sorvex
