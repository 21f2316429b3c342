// The system's default language on Windows, as its language identifier.
#include "platform/system_language.h"

#include <cstdint>
#include <windows.h>

namespace sorvex::platform {

namespace {
constexpr std::uint16_t JapaneseLanguageId = 0x0411;
} // namespace

bool SystemLanguageIsJapanese() {
    return GetSystemDefaultLangID() == JapaneseLanguageId;
}

} // namespace sorvex::platform
