// The kernel stand-in: its first nine words, every one of them ending in the stop at byte 0x8000,
// and its boot through the loader from a firmware laid out as the installer builds it.
#include "tests/fixtures/bytes.h"
#include "tests/payload/player.h"
#include "tests/payload/test_firmware.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t StopLoop = 0x8004; // behind the instruction that masks the interrupts

const std::vector<std::uint8_t>& Kernel() {
    static const std::vector<std::uint8_t> kernel = sorvex::fixtures::ReadFile(KERNEL_BINARY);
    return kernel;
}

TEST(KernelStandin, BeginsWithTheNineBranches) {
    ASSERT_GT(Kernel().size(), StopLoop);
    EXPECT_EQ(ReadLe32(Kernel(), 0), 0xEA001FFEu); // to byte 0x8000
    for (std::size_t word = 1; word < 9; ++word)
        EXPECT_EQ(ReadLe32(Kernel(), 4 * word), 0xEA000006u) << "word " << word; // 32 bytes on
}

TEST(KernelStandin, EveryVectorEndsInTheStopLoop) {
    ArmMachine machine;
    machine.Map(RamStart, 0x10000);
    machine.Write(RamStart, Kernel());
    for (std::uint32_t vector = 0; vector < 9 * 4; vector += 4) {
        SCOPED_TRACE("vector at " + std::to_string(vector));
        ASSERT_TRUE(machine.Run(RamStart + vector, RamStart + StopLoop, 100'000));
        EXPECT_EQ(machine.Pc(), RamStart + StopLoop);
    }
}

TEST(KernelStandin, BootsThroughTheLoaderWhenRewIsHeld) {
    std::vector<std::uint8_t> ownSystem(0x5123);
    for (std::size_t i = 0; i < ownSystem.size(); ++i)
        ownSystem[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::vector<TestImage> images = {{ownSystem, RamStart, 0}, {Kernel(), RamStart, 0, true}};
    const std::vector<std::uint8_t> firmware =
        BuildFirmware(images, sorvex::fixtures::ReadFile(LOADER_BINARY));

    Player byDefault(firmware, 0);
    ASSERT_TRUE(byDefault.Boot(RamStart));
    EXPECT_EQ(byDefault.Machine().Read(RamStart, ownSystem.size()), ownSystem);

    Player withRew(firmware, ButtonReport | RewButton);
    ASSERT_TRUE(withRew.Boot(RamStart + StopLoop));
    EXPECT_EQ(withRew.Machine().Pc(), RamStart + StopLoop);
    EXPECT_EQ(withRew.Machine().Read(RamStart, Kernel().size()), Kernel());
}

} // namespace
