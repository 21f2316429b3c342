// The system's locale setting. Both setting files are lists of VAR=value lines as the shell writes
// them: comments, blanks, "export" and quotes are allowed.
#include "platform/linux/locale_setting.h"

#include <fstream>
#include <sstream>

namespace sorvex::platform {

namespace {

// Trims "\r" as well, because getline leaves it at the end of a line that closes with CRLF. The
// result points into the caller's text, so that text must outlive it.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Takes off one matching pair of quotes; a value with unlike ends keeps them. The size test stops
// a lone quote from counting as both ends.
std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

std::vector<std::string> SystemLocaleFiles() {
    return {"/etc/default/locale", "/etc/locale.conf"};
}

std::string LangSetting(std::string_view fileText) {
    std::string lang;
    std::istringstream lines{std::string(fileText)};
    for (std::string raw; std::getline(lines, raw);) {
        // This view points into raw, which the next getline overwrites; lang is a string and keeps
        // its own copy.
        std::string_view line = Trimmed(raw);
        if (line.starts_with("export ")) {
            line = Trimmed(line.substr(7));
        }
        // Matching from the line's start passes over "#LANG=" and "LANGUAGE=". For export
        // LANG="ja_JP.UTF-8" the prefix goes first, then the quotes, leaving ja_JP.UTF-8.
        if (line.starts_with("LANG=")) {
            lang = Unquoted(Trimmed(line.substr(5)));
        }
    }
    return lang;
}

bool SystemDefaultLanguageIsJapanese(const std::vector<std::string>& localeFiles) {
    for (const auto& path : localeFiles) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            continue;
        }
        std::ostringstream text;
        text << file.rdbuf();
        const std::string lang = LangSetting(text.str());
        // A file with no LANG, or an empty one, leaves the choice to the next file; the first
        // value found settles it, Japanese or not.
        if (!lang.empty()) {
            return lang.starts_with("ja");
        }
    }
    return false;
}

} // namespace sorvex::platform
