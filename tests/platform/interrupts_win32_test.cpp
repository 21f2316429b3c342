// Interrupts on Windows, caught in a second run of this program that has a hidden console of its
// own, so that no control event it sends reaches the test runner or anything else on a console.
// The second run is told its part through SORVEX_INTERRUPT_RUN ("<part>|<report file>") and never
// reaches the tests: it writes what it saw into the report file, then ends through
// EndAsInterrupted, else with 0. Wine refuses a Ctrl-Break to a whole console, so there the two
// Ctrl-Cs come alone; a console that takes no control event at all skips the test, with its reason.
#include "platform/interrupts.h"
#include "platform/own_program.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/test_directory.h"
#include "tests/fixtures/windows_failure.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace sorvex::platform {
namespace {

constexpr const char* RunVariable = "SORVEX_INTERRUPT_RUN";
constexpr DWORD Patience = 30000;

void Report(const std::string& path, const std::string& text) {
    fixtures::WriteFile(path, fixtures::Bytes(text.begin(), text.end()));
}

// What the report file holds so far; "" before the second run has made it.
std::string Text(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return "";
    }
    const fixtures::Bytes bytes = fixtures::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

// The second run's part: "quiet" catches and ends with no interrupt; "raise" catches, then sends
// Ctrl-C twice and Ctrl-Break once to its own console, of which it is the only process, and waits
// for those the console took, which arrive on a thread of the system's.
void SecondRun(const std::string& part, const std::string& report) {
    std::string seen = InterruptWakeHandle() == -1 ? "unset" : "set-early";
    CatchInterrupts();
    const HANDLE wake = reinterpret_cast<HANDLE>(InterruptWakeHandle());
    if (part == "raise") {
        int sent = 0;
        for (const DWORD event : {CTRL_C_EVENT, CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
            sent += GenerateConsoleCtrlEvent(event, 0) ? 1 : 0;
        }
        if (sent == 0) {
            Report(report, "not sent, error " + std::to_string(GetLastError()));
            ExitProcess(0);
        }
        seen += " sent " + std::to_string(sent);
        seen += WaitForSingleObject(wake, Patience) == WAIT_OBJECT_0 ? " woken" : " asleep";
        for (DWORD waited = 0; InterruptCount() < sent && waited < Patience; waited += 10) {
            Sleep(10);
        }
        // The handler counts an event before it sets the wake: give the last one's thread the
        // moment to set it, so that the clearing below is not undone behind the test's back.
        Sleep(100);
    }
    seen += " " + std::to_string(InterruptCount()) + " " + std::to_string(FirstInterrupt());
    ClearInterruptWake();
    seen += WaitForSingleObject(wake, 0) == WAIT_TIMEOUT ? " cleared" : " still-set";
    Report(report, seen);
    EndAsInterrupted();
    ExitProcess(0);
}

[[maybe_unused]] const bool secondRun = [] {
    const char* run = std::getenv(RunVariable);
    if (run != nullptr) {
        const std::string value(run);
        const std::string::size_type bar = value.find('|');
        SecondRun(value.substr(0, bar), value.substr(bar + 1));
    }
    return false;
}();

bool UnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

struct SecondRunHandle {
    PROCESS_INFORMATION process{};
    bool started = false;
    ~SecondRunHandle() {
        if (started) {
            TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
};

// Starts this program again with a console of its own, so that the control events it sends reach
// nothing else. When it cannot, says why.
::testing::AssertionResult StartSecondRun(const std::string& part, const std::string& report,
                                          SecondRunHandle& run) {
    const fixtures::ScopedVariable told(RunVariable, part + "|" + report);
    const std::string program = OwnProgramPath();
    std::string commandLine = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    run.started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                 CREATE_NO_WINDOW, nullptr, nullptr, &startup, &run.process) != 0;
    if (!run.started) {
        return ::testing::AssertionFailure()
               << fixtures::WindowsFailure("CreateProcessA of " + program, GetLastError());
    }
    return ::testing::AssertionSuccess();
}

DWORD ExitCode(const SecondRunHandle& run) {
    DWORD code = 0;
    GetExitCodeProcess(run.process.hProcess, &code);
    return code;
}

TEST(Interrupts, WithoutOneTheProgramEndsAsItWould) {
    fixtures::TestDirectory directory;
    const std::string report = directory.File("report.txt");
    SecondRunHandle run;
    ASSERT_TRUE(StartSecondRun("quiet", report, run));
    ASSERT_EQ(WaitForSingleObject(run.process.hProcess, Patience), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(run), 0u);
    EXPECT_EQ(Text(report), "unset 0 0 cleared");
}

TEST(Interrupts, AreCountedWakeTheLoopAndEndTheProgramWhenAsked) {
    fixtures::TestDirectory directory;
    const std::string report = directory.File("report.txt");
    SecondRunHandle run;
    ASSERT_TRUE(StartSecondRun("raise", report, run));
    ASSERT_EQ(WaitForSingleObject(run.process.hProcess, 2 * Patience), WAIT_OBJECT_0);
    const std::string seen = Text(report);
    if (seen.starts_with("not sent")) {
        GTEST_SKIP() << "the second run's console took no control event: " << seen;
    }
    // Wine's terminal console refuses a Ctrl-Break to all of its processes.
    const std::string sent = UnderWine() && seen.starts_with("unset sent 2") ? "2" : "3";
    EXPECT_EQ(seen, "unset sent " + sent + " woken " + sent + " 1 cleared");
    EXPECT_EQ(ExitCode(run), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
}

} // namespace
} // namespace sorvex::platform
