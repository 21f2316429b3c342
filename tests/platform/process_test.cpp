// The tool's process: its own words kept in the messages file, its end reported, and a stop that
// leaves nothing of it behind. The scripts and the look at the system's processes come from
// platform_traits_<system>.cpp.
#include "platform/process.h"
#include "platform/temporary_files.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"
#include "tests/platform/platform_traits.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <vector>

namespace sorvex::platform {
namespace {

using fixtures::TestDirectory;
using namespace std::chrono_literals;

// The file's lines, without the line ends and trailing blanks the command processors add.
std::vector<std::string> Lines(const std::string& path) {
    const fixtures::Bytes bytes = fixtures::ReadFile(path);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        line.erase(line.find_last_not_of(" \r") + 1);
        lines.push_back(line);
    }
    return lines;
}

bool HasLine(const std::string& path, const std::string& wanted) {
    for (const std::string& line : Lines(path)) {
        if (line == wanted) {
            return true;
        }
    }
    return false;
}

// Waits, within a bound far beyond any healthy start, for the script to report a line.
bool AwaitLine(const std::string& path, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!HasLine(path, wanted)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

ProcessStatus AwaitEnd(std::int64_t process) {
    for (;;) {
        const ProcessStatus status = PollProcess(process);
        if (status.state != ProcessState::Running) {
            return status;
        }
        std::this_thread::sleep_for(5ms);
    }
}

class ScriptTest : public ::testing::Test {
  protected:
    std::int64_t Start(const std::string& text) {
        fixtures::WriteFile(script, fixtures::Bytes(text.begin(), text.end()));
        return StartScript(script, messages);
    }

    TestDirectory directory;
    std::string script = directory.File(fixtures::ScriptName);
    std::string messages = directory.File("messages.txt");
};

TEST_F(ScriptTest, KeepsBothOutputsInANewOwnerOnlyMessagesFile) {
    const std::string stale = "stale words of an earlier run\n";
    fixtures::WriteFile(messages, fixtures::Bytes(stale.begin(), stale.end()));
    std::filesystem::permissions(messages, std::filesystem::perms::all);

    const std::int64_t process = Start(fixtures::TalkingScript);
    ASSERT_GE(process, 0);
    const ProcessStatus status = AwaitEnd(process);
    EXPECT_EQ(status.state, ProcessState::Exited);
    EXPECT_EQ(status.code, 3);
    EXPECT_EQ(Lines(messages), (std::vector<std::string>{"to-output", "to-error"}));
    if (const auto permissions = fixtures::OwnerOnlyFilePermissions) {
        EXPECT_EQ(std::filesystem::status(messages).permissions(), *permissions);
    }
    // The installer holds no handle of it that would keep the work directory from going.
    EXPECT_TRUE(RemoveFile(messages));
}

TEST_F(ScriptTest, GivesTheScriptAnEmptyInput) {
    const std::int64_t process = Start(fixtures::ReadingScript);
    ASSERT_GE(process, 0);
    EXPECT_EQ(AwaitEnd(process).state, ProcessState::Exited);
    EXPECT_EQ(Lines(messages), std::vector<std::string>{"no-input"});
}

TEST_F(ScriptTest, StartsNothingWithoutAMessagesFile) {
    messages = directory.File("absent/messages.txt");
    EXPECT_EQ(Start(fixtures::QuickScript), -1);
}

// Ending waits for every process of the script, the one it left in the background too, and comes
// well before the script's own minute is up: the bound tells ending from waiting it out.
TEST_F(ScriptTest, EndingStopsTheScriptAndEverythingItStarted) {
    std::vector<std::string> scripts{fixtures::LongScript};
    if (fixtures::StubbornScript) {
        scripts.push_back(*fixtures::StubbornScript);
    }
    for (const std::string& text : scripts) {
        SCOPED_TRACE(text);
        const std::int64_t process = Start(text);
        ASSERT_GE(process, 0);
        const auto left = fixtures::WatchScriptProcesses(process);
        ASSERT_TRUE(AwaitLine(messages, "started"));
        const std::string running = left();
        EXPECT_NE(running, "") << "the watch must see the script at work";
        const auto before = std::chrono::steady_clock::now();
        EndProcess(process);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
        EXPECT_EQ(left(), "");
        EXPECT_EQ(PollProcess(process).state, ProcessState::Lost);
        EXPECT_TRUE(RemoveFile(messages));
    }
}

// Safe on a script that has already ended unseen; a process already seen to end is left alone, as
// its number may have come to name someone else's.
TEST_F(ScriptTest, EndingAnEndedScriptOnlyReapsIt) {
    const std::int64_t process = Start(fixtures::QuickScript);
    ASSERT_GE(process, 0);
    const auto left = fixtures::WatchScriptProcesses(process);
    ASSERT_TRUE(AwaitLine(messages, "done"));
    std::this_thread::sleep_for(100ms);
    EndProcess(process);
    EXPECT_EQ(left(), "");
    EXPECT_EQ(PollProcess(process).state, ProcessState::Lost);
    EndProcess(process);

    const std::int64_t polled = Start(fixtures::QuickScript);
    ASSERT_GE(polled, 0);
    const ProcessStatus status = AwaitEnd(polled);
    EXPECT_EQ(status.state, ProcessState::Exited);
    EXPECT_EQ(status.code, 5);
    EndProcess(polled);
    EXPECT_EQ(PollProcess(polled).state, ProcessState::Lost);
}

} // namespace
} // namespace sorvex::platform
