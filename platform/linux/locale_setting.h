// The system's default language on Linux: the LANG of the system's locale setting, never the
// user's environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvex::platform {

// The files that hold the system's locale setting, in the order they are consulted.
std::vector<std::string> SystemLocaleFiles();

// The value that a locale file's text gives LANG (its last assignment), or empty.
std::string LangSetting(std::string_view fileText);

// True when the first of the files that sets LANG sets it to a value beginning with "ja".
bool SystemDefaultLanguageIsJapanese(const std::vector<std::string>& localeFiles);

} // namespace sorvex::platform
