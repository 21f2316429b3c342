// Paths are UTF-8 strings everywhere above the platform layer; the system's file streams take
// them through this, so that on Windows a path outside the ANSI code page (a user name in Japanese
// or Cyrillic letters in the temporary directory) reaches the wide-character file API whole.
#pragma once

#include <filesystem>
#include <string>

namespace sorvex::platform {

std::filesystem::path NativePath(const std::string& utf8);

} // namespace sorvex::platform
