// Naming follows the fixed order of the unique names; removal follows the fixed order of the twelve
// names, less the run-time library, which this installer never writes: a file under that fixed
// name belongs to someone else.
#include "work/work_files.h"

#include "platform/temporary_files.h"

#include <array>

namespace sorvex {

namespace {

constexpr const char* UniquePrefix = "tmp";
constexpr const char* RuntimeName = "cygwin1.dll";
constexpr const char* ToolMessagesName = "tool-messages.txt";

// ToolPath and ScriptPath without their suffix: the unique names that naming created.
std::string WithoutSuffix(const std::string& path, const char* suffix) {
    const std::string ending(suffix);
    if (path.size() <= ending.size() ||
        path.compare(path.size() - ending.size(), ending.size(), ending) != 0) {
        return "";
    }
    return path.substr(0, path.size() - ending.size());
}

void DeleteNamed(const std::string& path) {
    if (!path.empty()) {
        platform::RemoveFile(path);
    }
}

} // namespace

bool NameWorkFiles(WorkFiles& files) {
    WorkFiles named;
    named.Directory = platform::CreateWorkDirectory();
    if (named.Directory.empty()) {
        return false;
    }
    const std::array<std::string*, 9> unique{
        &named.ToolPath,         &named.KernelPath,      &named.LoaderPath,
        &named.BootSectorPath,   &named.AppleImagePath,  &named.SectorZeroPath,
        &named.FirmwareDumpPath, &named.NewFirmwarePath, &named.ScriptPath};
    for (std::string* path : unique) {
        *path = platform::CreateUniqueFile(named.Directory, UniquePrefix);
        if (path->empty()) {
            RemoveWorkFiles(named);
            return false;
        }
    }
    named.RuntimePath = named.Directory + RuntimeName;
    named.ToolMessagesPath = named.Directory + ToolMessagesName;
    named.ToolPath += ToolSuffix;
    named.ScriptPath += ScriptSuffix;
    if (!platform::CreateOwnerExecutableFile(named.ToolPath)) {
        RemoveWorkFiles(named);
        return false;
    }
    files = named;
    return true;
}

bool RemoveWorkFiles(WorkFiles& files) {
    DeleteNamed(files.ToolPath);
    DeleteNamed(WithoutSuffix(files.ToolPath, ToolSuffix));
    DeleteNamed(files.KernelPath);
    DeleteNamed(files.LoaderPath);
    DeleteNamed(files.BootSectorPath);
    DeleteNamed(files.AppleImagePath);
    DeleteNamed(files.FirmwareDumpPath);
    DeleteNamed(files.SectorZeroPath);
    DeleteNamed(files.NewFirmwarePath);
    DeleteNamed(files.ScriptPath);
    DeleteNamed(WithoutSuffix(files.ScriptPath, ScriptSuffix));
    DeleteNamed(files.ToolMessagesPath);
    const bool gone = files.Directory.empty() || platform::RemoveWorkDirectory(files.Directory);
    files = WorkFiles{};
    return gone;
}

} // namespace sorvex
