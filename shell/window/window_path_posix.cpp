// The C library's iconv, which carries code page 932's table; what it cannot render comes out
// transliterated or as "?", and a byte that is not UTF-8 (a path is only bytes on POSIX) as "?".
#include "shell/window/window_path.h"

#include <cerrno>
#include <iconv.h>

std::string PathForTheWindow(const std::string& utf8Path) {
    const iconv_t converter = iconv_open("CP932//TRANSLIT", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return utf8Path;
    }
    std::string input = utf8Path;
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::string shown;
    char buffer[256];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        shown.append(buffer, out);
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            shown += '?';
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return shown;
}
