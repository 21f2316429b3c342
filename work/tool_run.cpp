// The wait polls without sleeping, handing control to the caller between polls, so a window stays
// alive while the tool runs.
#include "work/tool_run.h"

#include "payload/catalogue/payload_store.h"
#include "platform/process.h"
#include "work/tool_script.h"

#include <cstdio>

namespace sorvex {

namespace {

bool WriteScript(const WorkFiles& files) {
    const std::optional<std::string> text = ToolScriptText(files);
    if (!text) {
        return false;
    }
    std::FILE* file = std::fopen(files.ScriptPath.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text->data(), 1, text->size(), file) == text->size();
    return std::fclose(file) == 0 && written;
}

} // namespace

ToolRunOutcome RunFirmwareTool(const WorkFiles& files,
                               const std::function<void()>& processMessages) {
    for (const unsigned selector : {ToolPayload, RuntimePayload, KernelPayload, LoaderPayload}) {
        if (!ExtractPayload(selector, files)) {
            return {ToolRunEnd::PayloadNotWritten, 0};
        }
    }
    if (files.ScriptPath.empty() || !WriteScript(files)) {
        return {ToolRunEnd::ScriptNotWritten, 0};
    }
    const std::int64_t process =
        platform::StartScript(files.ScriptPath, files.Directory + "tool-messages.txt");
    if (process < 0) {
        return {ToolRunEnd::NotStarted, 0};
    }
    for (;;) {
        const platform::ProcessStatus status = platform::PollProcess(process);
        switch (status.state) {
        case platform::ProcessState::Running:
            if (processMessages) {
                processMessages();
            }
            break;
        case platform::ProcessState::Exited:
            return {ToolRunEnd::Exited, status.code};
        case platform::ProcessState::Killed:
            return {ToolRunEnd::Killed, status.code};
        case platform::ProcessState::Lost:
            return {ToolRunEnd::Lost, 0};
        }
    }
}

} // namespace sorvex
