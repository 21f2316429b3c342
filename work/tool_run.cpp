// The wait polls without sleeping, handing control to the caller between polls, so a window stays
// alive while the tool runs.
#include "work/tool_run.h"

#include "payload/catalogue/payload_store.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "work/tool_script.h"

#include <cstdio>
#include <fstream>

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

} // namespace sorvex
