// The program's own path, the system's default language and the backups' place on Windows.
#include "platform/backup_directory.h"
#include "platform/own_program.h"
#include "platform/system_language.h"
#include "platform/win32/disk_number_win32.h"

#include <windows.h>

namespace sorvex::platform {

namespace {

// A variable's value in UTF-8, or "" when it is not set.
std::string Variable(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : Narrow(std::wstring(value, length));
}

} // namespace

// ProgramData is the machine's place for programs' lasting state, writable by administrators.
std::string BackupDirectory() {
    const std::string setting = Variable(L"SORVEX_BACKUP_DIR");
    if (!setting.empty()) {
        return setting;
    }
    const std::string root = Variable(L"ProgramData");
    return (root.empty() ? std::string("C:\\ProgramData") : root) + "\\Sorvex Installer\\Backups";
}

// Every run keeps its backups in the one folder, whoever runs it.
std::vector<std::string> BackupDirectoriesToRead() {
    return {BackupDirectory()};
}

std::string OwnProgramPath() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    // A full buffer means the path was cut short.
    return length == 0 || length >= 32768 ? std::string() : Narrow(std::wstring(path, length));
}

std::optional<std::uint16_t> SystemDefaultLanguageId() {
    return GetSystemDefaultLangID();
}

} // namespace sorvex::platform
