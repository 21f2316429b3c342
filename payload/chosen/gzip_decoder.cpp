// gzip through zlib's inflate (16 + MAX_WBITS: the gzip wrapper, its CRC-32 and length checked),
// members one after another as `cat a.gz b.gz` makes and gzip reads; after the last member only
// the file's end may come.
#include "payload/chosen/stream_decoder.h"

#include <new>
#include <stdexcept>
#include <vector>

#define ZLIB_CONST
#include <zlib.h>

namespace sorvex {

namespace {

class GzipDecoder final : public StreamDecoder {
  public:
    GzipDecoder() : piece_(DecodedPieceSize) {
        if (const int started = inflateInit2(&stream_, 16 + MAX_WBITS); started != Z_OK) {
            throw std::runtime_error(zError(started));
        }
    }
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;
    ~GzipDecoder() override { inflateEnd(&stream_); }

    DecodeStep Decode(std::span<const std::uint8_t> block, const ContentSink& sink) override {
        stream_.next_in = block.data();
        stream_.avail_in = static_cast<uInt>(block.size());
        // A full piece may leave more output waiting inside zlib, input or not.
        bool pieceFull = false;
        while (stream_.avail_in > 0 || pieceFull) {
            if (memberEnded_) {
                inflateReset(&stream_);
                memberEnded_ = false;
            }
            stream_.next_out = piece_.data();
            stream_.avail_out = static_cast<uInt>(piece_.size());
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (!sink(std::span(piece_).first(piece_.size() - stream_.avail_out))) {
                return {Decoded::Stopped, {}};
            }
            pieceFull = stream_.avail_out == 0;
            if (result == Z_STREAM_END) {
                memberEnded_ = true;
                pieceFull = false;
            } else if (result == Z_MEM_ERROR) {
                throw std::bad_alloc();
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                // Z_BUF_ERROR only says that a full piece had nothing more behind it.
                return {Decoded::Damaged, stream_.msg != nullptr ? stream_.msg : zError(result)};
            }
        }
        return {};
    }

    DecodeStep Finish(const ContentSink&) override {
        if (!memberEnded_) {
            return {Decoded::Damaged, std::string(EndsEarly)};
        }
        return {};
    }

  private:
    z_stream stream_{};
    std::vector<std::uint8_t> piece_;
    bool memberEnded_ = false;
};

} // namespace

std::unique_ptr<StreamDecoder> NewGzipDecoder() {
    return std::make_unique<GzipDecoder>();
}

} // namespace sorvex
