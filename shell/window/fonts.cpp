// The fonts of the window. The name is asked for as it stands, in full-width letters; where no font
// of that name is installed the backend's font matching picks a Japanese font in its place.
#include "shell/window/fonts.h"

namespace {

// ＭＳ Ｐゴシック, in Shift-JIS.
constexpr char JapaneseGothic[] = "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

ui::TFont GothicOfHeight(int height) {
    return {JapaneseGothic, ui::FontCharset::ShiftJis, height, ui::SystemColor::WindowText};
}

} // namespace

ui::TFont WindowFont() {
    return GothicOfHeight(-12);
}

ui::TFont StatusFont() {
    return GothicOfHeight(-16);
}
