// The fixed words of both lines begin and end with one blank, and every path between them goes
// through QuotedForScript, so no path reaches the command processor as anything but one word.
#include "work/tool_script.h"

namespace sorvex {

std::optional<std::string> ToolScriptText(const WorkFiles& files) {
    const std::optional<std::string> tool = QuotedForScript(files.ToolPath);
    const std::optional<std::string> apple = QuotedForScript(files.AppleImagePath);
    const std::optional<std::string> dump = QuotedForScript(files.FirmwareDumpPath);
    const std::optional<std::string> firmware = QuotedForScript(files.NewFirmwarePath);
    const std::optional<std::string> kernel = QuotedForScript(files.KernelPath);
    const std::optional<std::string> loader = QuotedForScript(files.LoaderPath);
    if (!tool || !apple || !dump || !firmware || !kernel || !loader) {
        return std::nullopt;
    }
    const std::string lineOne = *tool + " -g mini -o " + *apple + " -e 0 " + *dump;
    const std::string lineTwo =
        *tool + " -g mini -o " + *firmware + " -i " + *apple + " -l " + *kernel + " " + *loader;
    return lineOne + ScriptLineEnd + lineTwo;
}

} // namespace sorvex
