// The fixed words of both lines begin and end with one blank, and every path between them goes
// through QuotedForScript, so no path reaches the command processor as anything but one word.
#include "work/tool_script.h"

namespace sorvex {

namespace {

std::optional<std::string> Word(const WorkFiles& files, const std::string& path) {
    if (ScriptNamesWorkFilesAlone && !files.Directory.empty() &&
        path.starts_with(files.Directory) && path.size() > files.Directory.size()) {
        return QuotedForScript(path.substr(files.Directory.size()));
    }
    return QuotedForScript(path);
}

} // namespace

std::optional<std::string> ToolScriptText(const WorkFiles& files) {
    const std::optional<std::string> tool = Word(files, files.ToolPath);
    const std::optional<std::string> apple = Word(files, files.AppleImagePath);
    const std::optional<std::string> dump = Word(files, files.FirmwareDumpPath);
    const std::optional<std::string> firmware = Word(files, files.NewFirmwarePath);
    const std::optional<std::string> kernel = Word(files, files.KernelPath);
    const std::optional<std::string> loader = Word(files, files.LoaderPath);
    if (!tool || !apple || !dump || !firmware || !kernel || !loader) {
        return std::nullopt;
    }
    const std::string lineOne = *tool + " -g mini -o " + *apple + " -e 0 " + *dump;
    const std::string lineTwo =
        *tool + " -g mini -o " + *firmware + " -i " + *apple + " -l " + *kernel + " " + *loader;
    return lineOne + ScriptLineEnd + lineTwo;
}

} // namespace sorvex
