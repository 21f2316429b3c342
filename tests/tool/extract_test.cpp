// Extracting images: the version rule, short firmware files, and the round trip through a freshly
// built firmware.
#include "tool_fixture.h"

#include <string>

namespace tool_test {
namespace {

class Extract : public ToolTest {
  protected:
    // A firmware whose image 1 has devOffset 0x5000: under version 3 its data are those at
    // 0x5200, under version 2 those at 0x5000.
    void write_firmware(std::uint16_t version, std::size_t length = 0x5600) {
        image1.type = "xyzw";
        image1.id = 0x01020304;
        image1.reserved = "rsvd";
        image1.devOffset = 0x5000;
        image1.len = 0x280;
        image1.addr = 0x10000000;
        image1.entryOffset = 0x12;
        image1.chksum = 0xCAFEF00D;
        image1.vers = 0x105;
        image1.loadAddr = 0x55AA55AA;
        std::string firmware = header(version);
        entry_fields image0;
        image0.len = 4;
        put(firmware, 0x4200, encode(image0));
        put(firmware, 0x4228, encode(image1));
        put(firmware, 0x5000, pattern(0x200, 1));
        put(firmware, 0x5200, pattern(0x400, 2));
        firmware.resize(length);
        write_file("fw.bin", firmware);
    }

    entry_fields image1;
};

TEST_F(Extract, VersionThreeDataBeginOneSectorAfterDevOffset) {
    write_firmware(3);
    const tool_result result = run({"-v", "-o", "img.bin", "-e", "1", "fw.bin"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    expect_same_bytes(read_file("img.bin"),
                      extracted_image(image1, pattern(0x400, 2).substr(0, 0x280)));
}

TEST_F(Extract, VersionTwoDataBeginAtDevOffset) {
    write_firmware(2);
    // The version in the file wins over the one chosen on the command line.
    const tool_result result = run({"-3", "-o", "img.bin", "-e", "1", "fw.bin"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string data = pattern(0x200, 1) + pattern(0x80, 2);
    expect_same_bytes(read_file("img.bin"), extracted_image(image1, data));
}

TEST_F(Extract, DataPastEndOfFileLeavesWhatWasCopied) {
    write_firmware(3, 0x5200 + 0x100);
    const tool_result result = run({"-o", "img.bin", "-e", "1", "fw.bin"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("fread failed: ", 0), 0u) << result.err;
    expect_same_bytes(read_file("img.bin"), extracted_image(image1, pattern(0x100, 2)));
}

TEST_F(Extract, EntryPastEndOfFileFailsBeforeWritingAnything) {
    write_firmware(3, 0x4228 + 39);
    const tool_result result = run({"-o", "img.bin", "-e", "1", "fw.bin"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("fread failed: ", 0), 0u) << result.err;
    EXPECT_EQ(read_file("img.bin"), "");
}

TEST_F(Extract, ZeroLengthImageGivesBareEntry) {
    write_firmware(3);
    entry_fields empty;
    empty.devOffset = 0x7FFFFFFF; // never read, since nothing is copied
    std::string firmware = read_file("fw.bin");
    put(firmware, 0x4250, encode(empty));
    write_file("fw.bin", firmware);
    const tool_result result = run({"-o", "img.bin", "-e", "2", "fw.bin"});
    ASSERT_EQ(result.status, 0) << result.err;
    expect_same_bytes(read_file("img.bin"), extracted_image(empty, ""));
}

TEST_F(Extract, MasterOfFreshBuildComesBackWhole) {
    entry_fields system;
    system.len = 0x1234;
    system.vers = 0x210;
    system.addr = 0x10000000;
    write_file("sys.bin", extracted_image(system, pattern(system.len, 3)));
    write_file("kernel.bin", pattern(0x10001, 4));
    write_file("loader.bin", pattern(0x16C4, 5));
    ASSERT_EQ(run({"-g", "mini", "-o", "fw.bin", "-i", "sys.bin", "-l", "kernel.bin", "loader.bin"})
                  .status,
              0);
    const tool_result result = run({"-g", "mini", "-o", "master.bin", "-e", "0", "fw.bin"});
    ASSERT_EQ(result.status, 0) << result.err;

    const std::string firmware = read_file("fw.bin");
    const std::string master = read_file("master.bin");
    // The master entry comes first, unchanged; then everything from 0x4600 to the loader's end.
    EXPECT_EQ(master.substr(0, 40), firmware.substr(0x4200, 40));
    expect_same_bytes(master.substr(0x200), firmware.substr(0x4600));
    EXPECT_EQ(master.substr(40, 0x200 - 40), std::string(0x200 - 40, '\0'));

    // Extracting the rebuilt master once more and building from it keeps the system's version.
    ASSERT_EQ(run({"-g", "mini", "-o", "again.bin", "-i", "master.bin", "loader.bin"}).status, 0);
    EXPECT_EQ(read_file("again.bin").substr(0x4200 + 0x20, 4), std::string("\x10\x02\x00\x00", 4));
}

} // namespace
} // namespace tool_test
