// What only POSIX names can be, chosen as a root image or a kernel: a FIFO, a device, a link. Only
// a regular file is opened, so a FIFO is never waited on; a link is followed, and one to nothing is
// named as such.
#include "payload/chosen/chosen_file.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/fifo_watchdog.h"
#include "tests/fixtures/test_directory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace sorvex {
namespace {

namespace fs = std::filesystem;
using platform::PathKind;

constexpr std::int64_t Keep = 4096;
constexpr std::int64_t Cap = 1024 * 1024;

TEST(ChosenFilePosix, RefusesAFifoADeviceAndALinkToNothingUnopened) {
    const fixtures::TestDirectory directory;
    const std::string fifo = directory.File("fifo.img");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = directory.File("dangling.img");
    fs::create_symlink(directory.File("gone"), dangling);
    const std::string deviceLink = directory.File("device.img");
    fs::create_symlink("/dev/zero", deviceLink);

    const std::vector<std::pair<std::string, PathKind>> paths = {
        {fifo, PathKind::Fifo},
        {"/dev/zero", PathKind::CharacterDevice},
        {deviceLink, PathKind::CharacterDevice},
        {dangling, PathKind::DanglingLink},
    };
    for (const auto& [path, kind] : paths) {
        SCOPED_TRACE(path);
        const ChosenFile chosen =
            fixtures::WatchingTheFifo(fifo, [&] { return ReadChosenFile(path, Keep, Cap, true); });
        EXPECT_EQ(chosen.Problem, ChosenFileProblem::NotAFile);
        EXPECT_EQ(chosen.Look.Kind, kind);
        EXPECT_EQ(chosen.Sha256, "");
    }
}

TEST(ChosenFilePosix, FollowsALinkToAFile) {
    const fixtures::TestDirectory directory;
    const std::string file = directory.File("kernel");
    const fixtures::Bytes bytes = fixtures::PatternBytes(Keep, 3);
    fixtures::WriteFile(file, bytes);
    const std::string link = directory.File("link");
    fs::create_symlink(file, link);
    const ChosenFile chosen = ReadChosenFile(link, Keep, Cap, false);
    EXPECT_EQ(chosen.Problem, ChosenFileProblem::None);
    EXPECT_TRUE(chosen.Content == bytes);
}

} // namespace
} // namespace sorvex
