// Paths are UTF-8 strings everywhere above the platform layer; the system's file streams take
// them through this, so that on Windows a path outside the ANSI code page (a user name in Japanese
// or Cyrillic letters in the temporary directory) reaches the wide-character file API whole.
#pragma once

#include <filesystem>
#include <string>

namespace sorvex::platform {

std::filesystem::path NativePath(const std::string& utf8);

// A path of the system's file API back in UTF-8.
inline std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

} // namespace sorvex::platform
