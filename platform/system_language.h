// The system's default language, as the system keeps it for every user, never the user's own
// environment: the window speaks Japanese where it is Japanese.
#pragma once

namespace sorvex::platform {

// Windows: the system's default language identifier (GetSystemDefaultLangID) is Japanese's.
// Linux: the LANG of the system's locale setting begins with "ja"
// (platform/linux/locale_setting.h).
bool SystemLanguageIsJapanese();

} // namespace sorvex::platform
