// The decoder of one compressed form, fed the file's blocks as they are read and handing on the
// content as it comes out. Each form's library lives behind it in a file of its own, so that a
// build without a library leaves that file out and refuses the form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sorvex {

// How much content a decoder hands on at a time, and so how far past the cap it may have run
// before it is stopped.
inline constexpr std::size_t DecodedPieceSize = 256 * 1024;

// Where a library says nothing of its own about a stream that stops before its end.
inline constexpr std::string_view EndsEarly = "unexpected end of input";

// Takes the next piece of content; false stops the decoding there, as the content is too long.
using ContentSink = std::function<bool(std::span<const std::uint8_t> piece)>;

enum class Decoded {
    Going,        // everything so far decoded
    Stopped,      // the sink said stop
    Damaged,      // the stream is damaged, or ends before its end
    NotSupported, // no library for the form in this build, or settings its library refuses
};

struct DecodeStep {
    Decoded State = Decoded::Going;
    std::string Detail; // Damaged, NotSupported: the library's words
};

class StreamDecoder {
  public:
    virtual ~StreamDecoder() = default;
    // The file's next block.
    virtual DecodeStep Decode(std::span<const std::uint8_t> block, const ContentSink& sink) = 0;
    // The file has ended: Damaged unless its last stream ended with it.
    virtual DecodeStep Finish(const ContentSink& sink) = 0;
};

// Each returns nothing where this build has no library for the form.
std::unique_ptr<StreamDecoder> NewGzipDecoder();
std::unique_ptr<StreamDecoder> NewXzDecoder();
std::unique_ptr<StreamDecoder> NewZstdDecoder();

} // namespace sorvex
