// The program's own path on Windows.
#include "platform/own_program.h"
#include "platform/win32/disk_number_win32.h"

#include <windows.h>

namespace sorvex::platform {

std::string OwnProgramPath() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    // A full buffer means the path was cut short.
    return length == 0 || length >= 32768 ? std::string() : Narrow(std::wstring(path, length));
}

} // namespace sorvex::platform
