// The program's own path and the system's default language on Windows.
#include "platform/backup_directory.h"
#include "platform/own_program.h"
#include "platform/system_language.h"
#include "platform/win32/disk_number_win32.h"

#include <windows.h>

namespace sorvex::platform {

// ProgramData is the machine's place for programs' lasting state, writable by administrators.
std::string SystemBackupDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("ProgramData", path, MAX_PATH);
    const std::string root =
        length == 0 || length >= MAX_PATH ? std::string("C:\\ProgramData") : std::string(path, length);
    return root + "\\Sorvex Installer\\Backups";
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
