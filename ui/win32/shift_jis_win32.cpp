// Code page 932 to UTF-8 through the system's own converters, by way of UTF-16.
#include "ui/shift_jis.h"
#include "ui/win32/wide_text.h"

#include <windows.h>

std::string ShiftJisToUtf8(std::string_view text) {
    const std::wstring wide = ui::WideFromCodePage932(std::string(text));
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}
