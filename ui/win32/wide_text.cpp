// Code page 932 to UTF-16 through the system's own converter, whatever the system's code page is.
#include "ui/win32/wide_text.h"

#include <windows.h>

namespace ui {

namespace {
constexpr UINT ShiftJisCodePage = 932;
}

std::wstring WideFromCodePage932(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(ShiftJisCodePage, 0, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(ShiftJisCodePage, 0, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return wide;
}

} // namespace ui
