// Code page 932 to UTF-8 through the C library's iconv, which carries the code page's table.
#include "ui/shift_jis.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

// Converts piecewise through a small stack buffer: ShiftJisToUtf8 opens one iconv descriptor per
// call and loops until no input is left, putting a replacement character where a byte cannot be
// decoded. The destructor closes the descriptor on every way out, exceptions included.
class Converter {
  public:
    Converter() : handle_(iconv_open("UTF-8", "CP932")) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("the C library has no converter for code page 932");
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() { iconv_close(handle_); }
    iconv_t Get() const { return handle_; }

  private:
    iconv_t handle_;
};

} // namespace

std::string ShiftJisToUtf8(std::string_view text) {
    Converter converter;
    std::string input(text);
    std::string output;
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
        output.append(buffer, out);
        // E2BIG only means that the 256-byte buffer is full, so the loop carries on. Other errors,
        // a character cut off at the end included, skip one byte.
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            output += "\xef\xbf\xbd"; // U+FFFD
            ++in;
            --inLeft;
            iconv(converter.Get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return output;
}
