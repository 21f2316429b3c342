// Building firmware files: every byte of version-2, version-3 and rsrc builds against a layout
// worked out by hand, the verbose lines, and the master revision.
#include "tool_fixture.h"

#include <string>

namespace tool_test {
namespace {

class Build : public ToolTest {};

// The player's own system as an extracted image: fields the build must keep, and a devOffset and
// chksum it must replace.
entry_fields own_system_entry() {
    entry_fields entry;
    entry.type = "osos";
    entry.id = 0x12345678;
    entry.reserved = "abcd";
    entry.devOffset = 0x11111111;
    entry.len = 0x300;
    entry.addr = 0x20000000;
    entry.entryOffset = 0x40;
    entry.chksum = 0xDEADBEEF;
    entry.vers = 0x210;
    entry.loadAddr = 0x87654321;
    return entry;
}

TEST_F(Build, VersionThreeLayoutIsExact) {
    const entry_fields system = own_system_entry();
    const std::string system_data = pattern(system.len, 1);
    const std::string kernel = pattern(0x201, 2);
    const std::string loader = pattern(0x1D0, 3);
    write_file("sys.bin", extracted_image(system, system_data));
    write_file("kernel.bin", kernel);
    write_file("loader.bin", loader);

    const tool_result result =
        run({"-g", "mini", "-o", "fw.bin", "-i", "sys.bin", "-l", "kernel.bin", "loader.bin"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, build_message_v3);
    EXPECT_EQ(result.err, "");

    // Image 1 at 0x4600 (0x300 bytes), the kernel at 0x4A00 (0x201 bytes), the loader at 0x4E00.
    entry_fields placed_system = system;
    placed_system.devOffset = 0x4600;
    placed_system.chksum = byte_sum(system_data);
    entry_fields placed_kernel;
    placed_kernel.devOffset = 0x4A00;
    placed_kernel.len = 0x201;
    placed_kernel.addr = 0x10000000;
    placed_kernel.chksum = byte_sum(kernel);
    std::string expected = header(3);
    put(expected, 0x4600, system_data);
    put(expected, 0x4A00, kernel);
    put(expected, 0x4E00, loader);
    put(expected, 0x4F00, encode(placed_system));
    put(expected, 0x4F28, encode(placed_kernel));
    entry_fields master;
    master.devOffset = 0x4400;
    master.len = 0x800 + 0x1D0;
    master.addr = 0x10000000;
    master.entryOffset = 0x800;
    master.vers = 0x210;
    master.chksum = byte_sum(std::string_view(expected).substr(0x4600));
    put(expected, 0x4200, encode(master));
    expect_same_bytes(read_file("fw.bin"), expected);
}

TEST_F(Build, VersionTwoLayoutIsExact) {
    // The first image sits where the master's devOffset points; a 0x400-byte image is followed
    // directly by the next; a loader of exactly 0x100 + 2 x 40 bytes is long enough.
    const std::string first = pattern(0x400, 4);
    const std::string second = pattern(3, 5);
    const std::string loader = pattern(0x150, 6);
    write_file("a.bin", first);
    write_file("b.bin", second);
    write_file("loader.bin", loader);

    const tool_result result =
        run({"-g", "1g", "-r", "0", "-o", "fw.bin", "-l", "a.bin", "-l", "b.bin", "loader.bin"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, build_message_v2);

    entry_fields a;
    a.devOffset = 0x4400;
    a.len = 0x400;
    a.addr = 0x28000000;
    a.chksum = byte_sum(first);
    entry_fields b = a;
    b.devOffset = 0x4800;
    b.len = 3;
    b.chksum = byte_sum(second);
    std::string expected = header(2);
    put(expected, 0x4400, first);
    put(expected, 0x4800, second);
    put(expected, 0x4A00, loader);
    put(expected, 0x4B00, encode(a));
    put(expected, 0x4B28, encode(b));
    entry_fields master;
    master.devOffset = 0x4400;
    master.len = 0x600 + 0x150;
    master.addr = 0x28000000;
    master.entryOffset = 0x600;
    master.chksum = byte_sum(std::string_view(expected).substr(0x4400));
    put(expected, 0x4200, encode(master));
    expect_same_bytes(read_file("fw.bin"), expected);
}

TEST_F(Build, RsrcImageFollowsMasterAndVerboseLinesDescribeEveryEntry) {
    entry_fields rsrc;
    rsrc.type = "crsr";
    rsrc.id = 0x63727372;
    rsrc.devOffset = 0x99999999;
    rsrc.len = 0x123;
    rsrc.addr = 0x10000000;
    rsrc.chksum = 0x1;
    rsrc.vers = 0x300;
    const std::string rsrc_data = pattern(rsrc.len, 7);
    const std::string kernel = "*";
    const std::string loader = pattern(0x130, 8);
    write_file("apple_sw_5g_rcsc.bin", extracted_image(rsrc, rsrc_data));
    write_file("k.bin", kernel);
    write_file("loader.bin", loader);

    const tool_result result =
        run({"-v", "-g", "video", "-o", "fw.bin", "-l", "k.bin", "loader.bin"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // One byte at 0x4600, the loader at 0x4800; the master's data end at 0x4930, so the rsrc
    // devOffset is 0x4A00 and its data begin one sector later.
    entry_fields placed_kernel;
    placed_kernel.devOffset = 0x4600;
    placed_kernel.len = 1;
    placed_kernel.addr = 0x10000000;
    placed_kernel.chksum = '*';
    std::string expected = header(3);
    put(expected, 0x4600, kernel);
    put(expected, 0x4800, loader);
    put(expected, 0x4900, encode(placed_kernel));
    entry_fields master;
    master.devOffset = 0x4400;
    master.len = 0x200 + 0x130;
    master.addr = 0x10000000;
    master.entryOffset = 0x200;
    master.chksum = byte_sum(std::string_view(expected).substr(0x4600));
    put(expected, 0x4200, encode(master));
    entry_fields placed_rsrc = rsrc;
    placed_rsrc.devOffset = 0x4A00;
    placed_rsrc.chksum = byte_sum(rsrc_data);
    put(expected, 0x4228, encode(placed_rsrc));
    put(expected, 0x4C00, rsrc_data);
    expect_same_bytes(read_file("fw.bin"), expected);

    EXPECT_EQ(result.out, printed(placed_kernel, "Linux image added: ") + build_message_v3 +
                              printed(master, "Master image: ") +
                              printed(placed_rsrc, "rsrc image: "));
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
              "Linux image added: type: '!ATA' id: 0x6f736f73 len: 0x   1 addr: 0x10000000 "
              "vers: 0x       0\r\n");
}

TEST_F(Build, RevisionReplacesHighestImageVersion) {
    const entry_fields system = own_system_entry();
    write_file("sys.bin", extracted_image(system, pattern(system.len, 9)));
    write_file("loader.bin", pattern(0x200, 10));
    for (const auto& [revision, expected] :
         {std::pair<const char*, std::uint32_t>{"0", 0x210}, {"0x1FF", 0x1FF}, {" 999", 0x999}}) {
        const tool_result result =
            run({"-g", "nano", "-r", revision, "-o", "fw.bin", "-i", "sys.bin", "loader.bin"});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string firmware = read_file("fw.bin");
        ASSERT_GE(firmware.size(), 0x4228u);
        std::uint32_t vers = 0;
        for (int i = 3; i >= 0; --i) {
            vers = (vers << 8) | static_cast<unsigned char>(firmware[0x4200 + 0x20 + i]);
        }
        EXPECT_EQ(vers, expected) << "revision " << revision;
    }
}

TEST_F(Build, ChecksumWrapsAroundAt32Bits) {
    // 0x1010102 bytes of 0xFF add up to 0xFFFFFFFE + 0x100, that is 0xFE after the wrap.
    write_file("ff.bin", std::string(0x1010102, '\xFF'));
    write_file("loader.bin", pattern(0x200, 13));
    const tool_result result =
        run({"-v", "-g", "mini", "-o", "fw.bin", "-l", "ff.bin", "loader.bin"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("devOffset: 0x00004600 entryOffset: 0x00000000 loadAddr: 0xFFFFFFFF "
                              "chksum: 0x000000FE\n"),
              std::string::npos)
        << result.out;
}

TEST_F(Build, GenerationAfterAnImageStopsTheBuildWithTheImageInPlace) {
    // -l places the image where the version in force when it is read puts it, so a version 3
    // chosen afterwards would have put a version-3 header over a version-2 layout. The run stops
    // at the generation; what was copied stays, and no header, loader or table is written.
    const std::string kernel = pattern(0x300, 11);
    write_file("k.bin", kernel);
    write_file("loader.bin", pattern(0x200, 12));
    const tool_result result = run({"-o", "fw.bin", "-l", "k.bin", "-g", "mini", "loader.bin"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "generation must be given before any image\n");
    std::string expected(0x4400, '\0');
    expected += kernel;
    expect_same_bytes(read_file("fw.bin"), expected);
}

} // namespace
} // namespace tool_test
