// The system's default language, where the system keeps it as a language identifier.
#pragma once

#include <cstdint>
#include <optional>

namespace sorvex::platform {

inline constexpr std::uint16_t JapaneseLanguageId = 0x0411;

// The system's default language identifier (Windows: GetSystemDefaultLangID). Empty where the
// system has none and keeps the language in a setting file instead, which the shell reads (Linux).
std::optional<std::uint16_t> SystemDefaultLanguageId();

} // namespace sorvex::platform
