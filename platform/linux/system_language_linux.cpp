// The default language on Linux is a setting file, not an identifier.
#include "platform/linux/locale_setting.h"
#include "platform/system_language.h"

namespace sorvex::platform {

bool SystemLanguageIsJapanese() {
    return SystemDefaultLanguageIsJapanese(SystemLocaleFiles());
}

} // namespace sorvex::platform
