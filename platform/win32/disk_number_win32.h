// Which physical disk a handle, or a volume's extents, lie on: the number that
// "\\.\PHYSICALDRIVE<N>" carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace sorvex::platform {

// The disk number of an open physical drive; nothing for a file.
std::optional<DWORD> DiskNumberOf(HANDLE drive);

// The disks that the volume ("\\?\Volume{...}" without its last backslash, or "\\.\C:") lies on.
std::vector<DWORD> DisksOfVolume(const std::wstring& volume);

// UTF-8 to and from the system's UTF-16, at the boundary of every wide-character call.
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

} // namespace sorvex::platform
