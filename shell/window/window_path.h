// A path as the window shows it. Paths come as UTF-8, as the platform layer takes them, while the
// window's texts are code page 932 (ASCII and Shift-JIS) in both languages: a folder named in
// Japanese must read as such, and a letter that code page has not shows as "?".
#pragma once

#include <string>

std::string PathForTheWindow(const std::string& utf8Path);
