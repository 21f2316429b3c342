// Windows' own converters, through UTF-16; what code page 932 has not comes out as "?".
#include "shell/window/window_path.h"

#include <string>
#include <windows.h>

std::string PathForTheWindow(const std::string& utf8Path) {
    // Both converters fail on a length of zero, so an empty path is answered before they are
    // called.
    if (utf8Path.empty()) {
        return utf8Path;
    }
    // Given no output buffer, each converter only returns the length it needs. The input's length
    // is passed explicitly, so no terminating zero is counted or written into the string.
    const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(),
                                         static_cast<int>(utf8Path.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), static_cast<int>(utf8Path.size()), text.data(),
                        wide);
    constexpr UINT ShiftJisCodePage = 932;
    const int narrow =
        WideCharToMultiByte(ShiftJisCodePage, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string shown(static_cast<std::size_t>(narrow), '\0');
    WideCharToMultiByte(ShiftJisCodePage, 0, text.data(), wide, shown.data(), narrow, nullptr,
                        nullptr);
    return shown;
}
