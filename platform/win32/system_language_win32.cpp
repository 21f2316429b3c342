// The system's default language on Windows, as its language identifier.
#include "platform/system_language.h"

#include <windows.h>

namespace sorvex::platform {

std::optional<std::uint16_t> SystemDefaultLanguageId() {
    return GetSystemDefaultLangID();
}

} // namespace sorvex::platform
