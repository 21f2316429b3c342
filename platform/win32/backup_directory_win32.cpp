// The backups' place on Windows.
#include "platform/backup_directory.h"
#include "platform/win32/disk_number_win32.h"

#include <string>
#include <vector>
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

} // namespace sorvex::platform
