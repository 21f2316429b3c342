// The wait polls without sleeping, handing control to the caller between polls, so a window stays
// alive while the tool runs. A tool that its command processor could not start is started again
// after a pause: on Windows a file just written can be held for a moment by a program that scans
// it, and under Wine a process start can fail on a loaded machine. The script's lines only make
// work files, so running it again is safe.
#include "work/tool_run.h"

#include "payload/catalogue/payload_store.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "work/tool_script.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace sorvex {

namespace {

bool WriteScript(const WorkFiles& files) {
    const std::optional<std::string> text = ToolScriptText(files);
    if (!text) {
        return false;
    }
    std::ofstream file(platform::NativePath(files.ScriptPath), std::ios::binary | std::ios::trunc);
    file.write(text->data(), static_cast<std::streamsize>(text->size()));
    file.close();
    return !file.fail();
}

// Tool messages are short; a runaway one is cut, not read whole.
std::string LastLine(const std::string& path) {
    constexpr std::size_t Longest = 300;
    std::ifstream file(platform::NativePath(path), std::ios::binary);
    std::string line;
    std::string last;
    while (std::getline(file, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (!line.empty()) {
            last = line.substr(0, Longest);
        }
    }
    return last;
}

ToolRunOutcome Ended(ToolRunEnd end, int code, const WorkFiles& files) {
    return {end, code, LastLine(files.ToolMessagesPath)};
}

constexpr int ToolStartAttempts = 3;
constexpr std::chrono::milliseconds ToolStartPause{2000};
constexpr std::chrono::milliseconds PausePoll{20};

ToolRunOutcome RunScriptOnce(const WorkFiles& files, const std::function<void()>& processMessages,
                             const std::function<bool()>& stopRequested) {
    const std::int64_t process = platform::StartScript(files.ScriptPath, files.ToolMessagesPath);
    if (process < 0) {
        return {ToolRunEnd::NotStarted, 0, ""};
    }
    for (;;) {
        const platform::ProcessStatus status = platform::PollProcess(process);
        switch (status.state) {
        case platform::ProcessState::Running:
            if (stopRequested && stopRequested()) {
                platform::EndProcess(process);
                return {ToolRunEnd::Stopped, 0, ""};
            }
            if (processMessages) {
                processMessages();
            }
            break;
        case platform::ProcessState::Exited:
            return Ended(ToolRunEnd::Exited, status.code, files);
        case platform::ProcessState::Killed:
            return Ended(ToolRunEnd::Killed, status.code, files);
        case platform::ProcessState::Lost:
            return Ended(ToolRunEnd::Lost, 0, files);
        }
    }
}

// The pause before another start, the caller's messages handled and its stop heard; false when
// it asked to stop.
bool PauseBeforeAnotherStart(const std::function<void()>& processMessages,
                             const std::function<bool()>& stopRequested) {
    const auto until = std::chrono::steady_clock::now() + ToolStartPause;
    while (std::chrono::steady_clock::now() < until) {
        if (stopRequested && stopRequested()) {
            return false;
        }
        if (processMessages) {
            processMessages();
        }
        std::this_thread::sleep_for(PausePoll);
    }
    return true;
}

} // namespace

ToolRunOutcome RunFirmwareTool(const WorkFiles& files, std::span<const std::uint8_t> kernel,
                               std::span<const std::uint8_t> loader,
                               const std::function<void()>& processMessages,
                               const std::function<bool()>& stopRequested) {
    if (!ExtractPayload(ToolPayload, files.ToolPath) ||
        !ExtractPayload(RuntimePayload, files.RuntimePath) ||
        !WritePayload(files.KernelPath, kernel) || !WritePayload(files.LoaderPath, loader)) {
        return {ToolRunEnd::PayloadNotWritten, 0, ""};
    }
    if (files.ScriptPath.empty() || !WriteScript(files)) {
        return {ToolRunEnd::ScriptNotWritten, 0, ""};
    }
    ToolRunOutcome outcome = RunScriptOnce(files, processMessages, stopRequested);
    for (int attempt = 1; attempt < ToolStartAttempts && outcome.end == ToolRunEnd::Exited &&
                          outcome.code == ToolNotStartedStatus;
         ++attempt) {
        if (!PauseBeforeAnotherStart(processMessages, stopRequested)) {
            return {ToolRunEnd::Stopped, 0, ""};
        }
        outcome = RunScriptOnce(files, processMessages, stopRequested);
    }
    return outcome;
}

} // namespace sorvex
