// The system's default language: its language identifier where the system keeps one (Windows),
// else the LANG of the system's locale setting (Linux), never the user's environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The files that hold the system's locale setting, in the order they are consulted.
std::vector<std::string> SystemLocaleFiles();

// The value that a locale file's text gives LANG (its last assignment), or empty.
std::string LangSetting(std::string_view fileText);

// True when the first of the files that sets LANG sets it to a value beginning with "ja".
bool SystemDefaultLanguageIsJapanese(const std::vector<std::string>& localeFiles);

// The window's language decision: Japanese when the system's default language is.
bool SystemLanguageIsJapanese();
