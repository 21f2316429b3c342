// The tool run: the real tool, run through the system's own command processor, reached by paths
// that hold blanks and that processor's metacharacters as one word each, every way the run can
// end, the tool's own last words, and a stop while it runs.
#include "disk/disk_map.h"
#include "layout/new_firmware_contents.h"
#include "layout/own_system_check.h"
#include "payload/catalogue/carried_payloads.h"
#include "payload/catalogue/payload_store.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/player_disk.h"
#include "tests/fixtures/system_traits.h"
#include "tests/fixtures/test_directory.h"
#include "work/tool_run.h"
#include "work/tool_script.h"
#include "work/work_files.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#ifdef _WIN32
#include "platform/native_path.h"

#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sorvex {
namespace {

namespace fs = std::filesystem;

std::string Text(const fixtures::Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

class ToolRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(temporary);
        ASSERT_TRUE(NameWorkFiles(files));
    }
    void TearDown() override { RemoveWorkFiles(files); }

    fixtures::TestDirectory root;
    std::string temporary = root.File(fixtures::AwkwardDirectoryName);
    fixtures::ScopedVariable tmpdir{fixtures::TemporaryDirectoryVariable, temporary};
    WorkFiles files;
    const std::vector<std::uint8_t> loader = DecodedLoader();
};

TEST_F(ToolRunTest, BuildsTheNewFirmwareThroughPathsFullOfMetacharacters) {
    // Built beside, where the fixture's own command line needs no care with metacharacters.
    const std::string firmware = root.File("firmware");
    ASSERT_TRUE(fixtures::BuildFirmware(firmware));
    fixtures::WriteFile(files.FirmwareDumpPath, fixtures::ReadFile(firmware));
    int polls = 0;
    const ToolRunOutcome outcome =
        RunFirmwareTool(files, CarriedKernel(), loader, [&] { ++polls; });

    EXPECT_EQ(outcome.end, ToolRunEnd::Exited);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_GT(polls, 0);
    EXPECT_EQ(Text(fixtures::ReadFile(files.ScriptPath)), ToolScriptText(files).value_or("-"));
    OwnSystem own{};
    ASSERT_EQ(CheckOwnSystem(fixtures::ReadFile(firmware), own), OwnSystemProblem::None);
    EXPECT_EQ(CheckNewFirmwareContents(fixtures::ReadFile(files.NewFirmwarePath), own.entry,
                                       CarriedKernel()),
              NewFirmwareProblem::None);
    EXPECT_GT(fixtures::SizeOf(files.AppleImagePath), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root.Path())) {
        EXPECT_NE(entry.path().filename(), "INJECTED") << entry.path();
    }
    EXPECT_FALSE(fs::exists("INJECTED"));
}

TEST_F(ToolRunTest, ReportsAToolThatFails) {
    fixtures::WriteFile(files.FirmwareDumpPath, fixtures::PatternBytes(FirmwareDumpSize, 7));
    const ToolRunOutcome outcome = RunFirmwareTool(files, CarriedKernel(), loader, {});
    EXPECT_EQ(outcome.end, ToolRunEnd::Exited);
    EXPECT_NE(outcome.code, 0);
    const fixtures::Bytes left = fs::exists(files.NewFirmwarePath)
                                     ? fixtures::ReadFile(files.NewFirmwarePath)
                                     : fixtures::Bytes{};
    EXPECT_NE(CheckNewFirmwareContents(left, ImageEntry{}, CarriedKernel()),
              NewFirmwareProblem::None);
}

// The first line fails on a dump that is no firmware and says so; the second cannot make its output
// and says that last: its words are the ones handed on.
TEST_F(ToolRunTest, HandsOnTheLastLineTheToolWrote) {
    fixtures::WriteFile(files.FirmwareDumpPath, fixtures::PatternBytes(FirmwareDumpSize, 7));
    WorkFiles unwritable = files;
    unwritable.NewFirmwarePath = root.File("missing/new-firmware");
    const ToolRunOutcome outcome = RunFirmwareTool(unwritable, CarriedKernel(), loader, {});
    EXPECT_EQ(outcome.end, ToolRunEnd::Exited);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.message, "Cannot open output file " + unwritable.NewFirmwarePath);
}

#ifndef _WIN32
// The tool waits for as long as it is let on a dump that is a pipe nobody writes. A stop ends the
// run there, and nothing of the script is left reading the pipe. Should the stop be ignored, a
// watchdog becomes the pipe's writer after a minute, so that the tool ends and the test fails.
TEST_F(ToolRunTest, AStopEndsTheToolWhileItWaits) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    const std::string pipe = files.FirmwareDumpPath;
    ASSERT_TRUE(fs::remove(pipe));
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> returned = false;
    std::future<void> watchdog = std::async(std::launch::async, [&] {
        const auto deadline = Clock::now() + 60s;
        while (!returned && Clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        if (!returned) {
            const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                close(writer);
            }
        }
    });

    // Half a second in, the tool is waiting at the pipe.
    const auto start = Clock::now();
    std::optional<Clock::time_point> asked;
    int polls = 0;
    const ToolRunOutcome outcome = RunFirmwareTool(
        files, CarriedKernel(), loader, [&] { ++polls; },
        [&] {
            if (!asked && Clock::now() - start > 500ms) {
                asked = Clock::now();
            }
            return asked.has_value();
        });
    const auto ended = Clock::now();
    returned = true;
    watchdog.get();

    EXPECT_EQ(outcome.end, ToolRunEnd::Stopped);
    EXPECT_GT(polls, 0);
    ASSERT_TRUE(asked.has_value());
    EXPECT_LT(ended - *asked, 10s);
    // Opening a pipe for writing without waiting fails with ENXIO only while no one reads it.
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    EXPECT_EQ(writer, -1) << "something of the script still reads the dump";
    if (writer >= 0) {
        close(writer);
    } else {
        EXPECT_EQ(error, ENXIO);
    }
    const fixtures::Bytes left = fs::exists(files.NewFirmwarePath)
                                     ? fixtures::ReadFile(files.NewFirmwarePath)
                                     : fixtures::Bytes{};
    EXPECT_NE(CheckNewFirmwareContents(left, ImageEntry{}, CarriedKernel()),
              NewFirmwareProblem::None);
}
#endif

#ifdef _WIN32
// Another program holding the tool's file open for writing, as a scanner may hold a file just
// written: the command processor cannot start the tool, and says so on each line.
class HeldTool {
  public:
    explicit HeldTool(const std::string& path)
        : handle_(CreateFileW(platform::NativePath(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    HeldTool(const HeldTool&) = delete;
    HeldTool& operator=(const HeldTool&) = delete;
    ~HeldTool() { LetGo(); }
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void LetGo() {
        if (Held()) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    HANDLE handle_;
};

int LinesNotStarted(const std::string& messagesPath) {
    const std::string text = fs::exists(platform::NativePath(messagesPath))
                                 ? Text(fixtures::ReadFile(messagesPath))
                                 : std::string();
    int count = 0;
    for (std::size_t at = text.find("recognize"); at != std::string::npos;
         at = text.find("recognize", at + 1)) {
        ++count;
    }
    return count;
}

// Let go once both lines were refused: the run starts the script again and builds the firmware.
TEST_F(ToolRunTest, StartsTheToolAgainWhenItsFileWasHeld) {
    const std::string firmware = root.File("firmware");
    ASSERT_TRUE(fixtures::BuildFirmware(firmware));
    fixtures::WriteFile(files.FirmwareDumpPath, fixtures::ReadFile(firmware));
    HeldTool held(files.ToolPath);
    ASSERT_TRUE(held.Held()) << GetLastError();
    bool refused = false;
    const ToolRunOutcome outcome = RunFirmwareTool(files, CarriedKernel(), loader, [&] {
        if (held.Held() && LinesNotStarted(files.ToolMessagesPath) == 2) {
            refused = true;
            held.LetGo();
        }
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(outcome.end, ToolRunEnd::Exited);
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    OwnSystem own{};
    ASSERT_EQ(CheckOwnSystem(fixtures::ReadFile(firmware), own), OwnSystemProblem::None);
    EXPECT_EQ(CheckNewFirmwareContents(fixtures::ReadFile(files.NewFirmwarePath), own.entry,
                                       CarriedKernel()),
              NewFirmwareProblem::None);
}

// Held for good: a few attempts, then the command processor's own word is handed on.
TEST_F(ToolRunTest, GivesUpOnAToolThatCannotBeStarted) {
    fixtures::WriteFile(files.FirmwareDumpPath, fixtures::PatternBytes(FirmwareDumpSize, 7));
    HeldTool held(files.ToolPath);
    ASSERT_TRUE(held.Held()) << GetLastError();
    const ToolRunOutcome outcome = RunFirmwareTool(files, CarriedKernel(), loader, {});
    EXPECT_EQ(outcome.end, ToolRunEnd::Exited);
    EXPECT_EQ(outcome.code, ToolNotStartedStatus);
    EXPECT_NE(outcome.message.find("recognize"), std::string::npos) << outcome.message;
}
#endif

TEST_F(ToolRunTest, StartsNothingWhenAPayloadOrTheScriptCannotBeWritten) {
    const std::string missing = root.File("missing/file");
    struct Case {
        const char* name;
        std::string WorkFiles::*path;
        ToolRunEnd expected;
    };
    const Case cases[] = {
        {"tool", &WorkFiles::ToolPath, ToolRunEnd::PayloadNotWritten},
        {"kernel", &WorkFiles::KernelPath, ToolRunEnd::PayloadNotWritten},
        {"loader", &WorkFiles::LoaderPath, ToolRunEnd::PayloadNotWritten},
        {"script", &WorkFiles::ScriptPath, ToolRunEnd::ScriptNotWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFiles broken = files;
        broken.*c.path = missing;
        int polls = 0;
        EXPECT_EQ(RunFirmwareTool(broken, CarriedKernel(), loader, [&] { ++polls; }).end,
                  c.expected);
        EXPECT_EQ(polls, 0);
        const fixtures::Bytes left = fs::exists(files.NewFirmwarePath)
                                         ? fixtures::ReadFile(files.NewFirmwarePath)
                                         : fixtures::Bytes{};
        EXPECT_NE(CheckNewFirmwareContents(left, ImageEntry{}, CarriedKernel()),
                  NewFirmwareProblem::None);
    }
}

} // namespace
} // namespace sorvex
