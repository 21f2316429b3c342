// The window's pictures and the player icon, built into the program from shell/art/.
#pragma once

#include <span>

// Windows bitmaps of 116 x 260 pixels, 8 bits per pixel, 256 grey levels.
std::span<const unsigned char> EnglishPicture();
// The same with a Japanese title line at its top.
std::span<const unsigned char> JapanesePicture();
// 32 x 32 pixels, 24-bit colour, as a PNG.
std::span<const unsigned char> PlayerIcon();
