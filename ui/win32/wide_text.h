// The layer's 8-bit texts (code page 932) as the wide strings that the W calls take.
#pragma once

#include <string>

namespace ui {

std::wstring WideFromCodePage932(const std::string& text);

} // namespace ui
