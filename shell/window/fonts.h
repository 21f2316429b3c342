// The fonts of the window, the same in both languages.
#pragma once

#include "ui/controls.h"

// The window's font, and so both buttons'.
ui::TFont WindowFont();
// Label1's own font.
ui::TFont StatusFont();
