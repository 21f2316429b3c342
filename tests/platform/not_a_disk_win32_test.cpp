// The shared opens on Windows, detection's and the one for a file from outside (a backup), refuse
// what a path may name but is not a disk: a named pipe, whose reads wait for its server, and a
// character device; a file from outside must be a file, not a folder either.
#include "platform/file.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace sorvex::platform {
namespace {

// A pipe instance serves one client until its server lets it go: each open gets a pipe of its own.
TEST(OpenForSharedRead, RefusesPipesAndCharacterDevices) {
    for (const auto open : {OpenForSharedRead, OpenOutsideFile}) {
        const std::string pipe =
            "\\\\.\\pipe\\sorvex-platform-test-" + std::to_string(GetCurrentProcessId());
        const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                               4096, 4096, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        for (const std::string& path : {pipe, std::string("NUL")}) {
            const OpenResult opened = open(path);
            EXPECT_EQ(opened.error, OpenError::NotADisk) << path;
            EXPECT_FALSE(opened.file.IsOpen()) << path;
        }
        CloseHandle(server);
    }
}

TEST(OpenOutsideFile, RefusesAFolderAndOpensAFile) {
    fixtures::TestDirectory directory;
    const std::string folder = directory.File("folder.sorvex-backup");
    std::filesystem::create_directory(folder);
    const OpenResult refused = OpenOutsideFile(folder);
    EXPECT_EQ(refused.error, OpenError::NotADisk);
    EXPECT_FALSE(refused.file.IsOpen());
    const std::string file = directory.File("file.sorvex-backup");
    fixtures::WriteFile(file, {1, 2, 3});
    OpenResult opened = OpenOutsideFile(file);
    ASSERT_EQ(opened.error, OpenError::None);
    EXPECT_EQ(opened.file.Length(), 3);
}

} // namespace
} // namespace sorvex::platform
