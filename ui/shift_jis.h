// Turns the layer's 8-bit texts (code page 932: ASCII and Shift-JIS) into UTF-8: for display on
// Qt, and for the tests that read the texts as a user sees them.
#pragma once

#include <string>
#include <string_view>

// On Linux a byte sequence that is not valid code page 932 shows as U+FFFD, one per bad byte; on
// Windows as the system's own converter maps it, as the Win32 window shows it.
std::string ShiftJisToUtf8(std::string_view text);
