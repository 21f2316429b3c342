// The default language on Linux is a setting file, not an identifier.
#include "platform/system_language.h"

namespace sorvex::platform {

std::optional<std::uint16_t> SystemDefaultLanguageId() {
    return std::nullopt;
}

} // namespace sorvex::platform
