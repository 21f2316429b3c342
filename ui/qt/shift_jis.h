// Turns the layer's 8-bit texts (code page 932: ASCII and Shift-JIS) into UTF-8 for display.
#pragma once

#include <string>
#include <string_view>

// A byte sequence that is not valid code page 932 shows as U+FFFD, one per bad byte.
std::string ShiftJisToUtf8(std::string_view text);
