// The template byte for byte as the plan lays it down, and its boot code booted under qemu.
#include "disk/boot_sector_template.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"

#include <gtest/gtest.h>
#include <string>

namespace sorvex {
namespace {

using fixtures::Bytes;

// Each byte takes three characters, two hex digits and a separator, so the loop steps by 3. "55 AA
// " is read at 0 and 3 and gives two bytes. A literal that goes on in the next line must end in a
// space, or the pairs after the join are read out of step.
Bytes Hex(const std::string& text) {
    Bytes bytes;
    for (std::size_t at = 0; at + 1 < text.size(); at += 3) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

// There is no range check: from + count must not exceed the template's 512 bytes.
Bytes TemplateBytes(std::size_t from, std::size_t count) {
    return Bytes(BootSectorTemplate.begin() + static_cast<std::ptrdiff_t>(from),
                 BootSectorTemplate.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(BootSectorTemplate, HeaderTextTableAndSignatureAreThePlans) {
    const Bytes header = Hex("3A 9C 28 4D 53 44 4F 53 35 2E 30 02 00 08 00 02 02 00 00 00 00 F8 "
                             "00 00 3F 00 FF 00 00 00 00 00 FF D5 29 01 00 00 00 00 00 00 00 00 "
                             "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 00 "
                             "29 52 36 8B A8 69 50 6F 64 00 4D 45 20 20 20 20 46 41 54 33 32 20 "
                             "20 20 ");
    // Counts the literal itself first, so that a byte lost in typing shows up here and not as a
    // difference in the template.
    ASSERT_EQ(header.size(), 90u);
    EXPECT_EQ(TemplateBytes(0, 90), header);

    // 428 + 18 = 446, so the text ends right where the partition table starts.
    const Bytes text = Hex("0D 0A 41 70 70 6C 65 20 69 50 6F 64 20 20 20 20 20 20 ");
    EXPECT_EQ(TemplateBytes(428, 18), text);

    // Four entries of 16 bytes and the two signature bytes make 66, and 446 + 66 = 512 reaches the
    // end of the sector.
    const Bytes table = Hex("80 01 01 00 00 FE 3F 00 3F 00 00 00 82 3E 00 00 "
                            "80 00 01 05 0B FE FF FF C5 39 01 00 EC 9A 78 00 "
                            "00 00 01 01 83 FE 3F 04 C1 3E 00 00 04 FB 00 00 "
                            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                            "55 AA ");
    EXPECT_EQ(TemplateBytes(446, 66), table);
}

TEST(BootSectorTemplate, BootCodeSaysTheDiskCannotStartAPcAndHandsOnToTheNextDevice) {
    fixtures::TestDirectory directory;
    const std::string disk = directory.File("disk.img");
    const std::string floppy = directory.File("floppy.img");
    const std::string serial = directory.File("serial.txt");
    fixtures::MakeSparseFile(disk, 1024 * 1024);
    // Only sector 0 is written, so the boot code has to manage without anything else on the disk.
    fixtures::WriteBytes(disk, 0, Bytes(BootSectorTemplate.begin(), BootSectorTemplate.end()));
    // The next device's boot sector writes "NX" to the serial port and halts.
    fixtures::MakeSparseFile(floppy, 1474560);
    fixtures::WriteBytes(floppy, 0, Hex("BA F8 03 B0 4E EE B0 58 EE F4 EB FD "));
    // The signature belongs in the last two of the 512 bytes; PC firmware looks for it there
    // before it starts a boot sector.
    fixtures::WriteBytes(floppy, 510, Hex("55 AA "));

    fixtures::Run(fixtures::Quoted(SORVEX_BOOT_IN_QEMU) + " " + fixtures::Quoted(SORVEX_QEMU_I386) +
                  " " + fixtures::Quoted(disk) + " " + fixtures::Quoted(floppy) + " " +
                  fixtures::Quoted(serial));

    const Bytes output = fixtures::ReadFile(serial);
    const std::string shown(output.begin(), output.end());
    // The whole output is compared: NX at the very end shows that the floppy was started, and only
    // after both lines of the message.
    EXPECT_EQ(shown, "\r\nThis disk is a music player's disk and cannot start this PC.\r\n"
                     "Press any key to try the next boot device.\r\nNX");
}

} // namespace
} // namespace sorvex
