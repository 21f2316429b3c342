// The shared opens on Linux, detection's and the one for a file from outside (a backup), refuse
// without waiting what a path may name but is neither a disk image nor a block device (nor, for a
// file from outside, anything but a regular file).
#include "platform/file.h"
#include "tests/fixtures/test_directory.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvex::platform {
namespace {

using namespace std::chrono_literals;

struct SharedOpen {
    const char* name;
    OpenResult (*open)(const std::string&);
};
const SharedOpen SharedOpens[] = {{"detection's", OpenForSharedRead},
                                  {"a file from outside", OpenOutsideFile}};

// Opening a FIFO for reading waits for a writer unless told not to. Should the open wait, the test
// becomes that writer so that it ends, and fails.
TEST(OpenForSharedRead, RefusesAFifoWithoutWaitingForAWriter) {
    for (const SharedOpen& shared : SharedOpens) {
        SCOPED_TRACE(shared.name);
        fixtures::TestDirectory directory;
        const std::string fifo = directory.File("drive0.img");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::future<OpenError> opening =
            std::async(std::launch::async, [&fifo, &shared] { return shared.open(fifo).error; });
        bool waited = false;
        while (opening.wait_for(waited ? 100ms : 10s) == std::future_status::timeout) {
            waited = true;
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                close(writer);
            }
        }
        EXPECT_FALSE(waited) << "the open waited for a writer";
        EXPECT_EQ(opening.get(), OpenError::NotADisk);
    }
}

TEST(OpenForSharedRead, RefusesDirectoriesAndCharacterDevices) {
    for (const SharedOpen& shared : SharedOpens) {
        SCOPED_TRACE(shared.name);
        fixtures::TestDirectory directory;
        const std::string folder = directory.File("drive0.img");
        std::filesystem::create_directory(folder);
        for (const std::string& path : {folder, std::string("/dev/null")}) {
            const OpenResult opened = shared.open(path);
            EXPECT_EQ(opened.error, OpenError::NotADisk) << path;
            EXPECT_FALSE(opened.file.IsOpen()) << path;
        }
    }
}

} // namespace
} // namespace sorvex::platform
