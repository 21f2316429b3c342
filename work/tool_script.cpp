// The fixed words of both lines begin and end with one blank, and every path between them goes
// through QuotedForScript, so no path reaches the command processor as anything but one word.
#include "work/tool_script.h"

namespace sorvex {

std::string ToolScriptText(const WorkFiles& files) {
    const std::string tool = QuotedForScript(files.ToolPath);
    const std::string apple = QuotedForScript(files.AppleImagePath);
    const std::string lineOne =
        tool + " -g mini -o " + apple + " -e 0 " + QuotedForScript(files.FirmwareDumpPath);
    const std::string lineTwo = tool + " -g mini -o " + QuotedForScript(files.NewFirmwarePath) +
                                " -i " + apple + " -l " + QuotedForScript(files.KernelPath) + " " +
                                QuotedForScript(files.LoaderPath);
    return lineOne + ScriptLineEnd + lineTwo;
}

} // namespace sorvex
