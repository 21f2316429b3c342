// Detection's shared open on Windows refuses what a path may name but is not a disk: a named
// pipe, whose reads wait for its server, and a character device.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace sorvex::platform {
namespace {

TEST(OpenForSharedRead, RefusesPipesAndCharacterDevices) {
    const std::string pipe =
        "\\\\.\\pipe\\sorvex-platform-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                           4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    for (const std::string& path : {pipe, std::string("NUL")}) {
        const OpenResult opened = OpenForSharedRead(path);
        EXPECT_EQ(opened.error, OpenError::NotADisk) << path;
        EXPECT_FALSE(opened.file.IsOpen()) << path;
    }
    CloseHandle(server);
}

} // namespace
} // namespace sorvex::platform
