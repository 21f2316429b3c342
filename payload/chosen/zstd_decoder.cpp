// zstd through libzstd's streaming decoder, frames one after another as `cat a.zst b.zst` makes and
// zstd reads. The frames' checksums, which the zstd program writes unless told otherwise, are
// checked by the library as it goes.
#include "payload/chosen/stream_decoder.h"

#include <new>
#include <vector>
#include <zstd.h>
#include <zstd_errors.h>

namespace sorvex {

namespace {

class ZstdDecoder final : public StreamDecoder {
  public:
    ZstdDecoder() : piece_(DecodedPieceSize), context_(ZSTD_createDCtx()) {
        if (context_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;
    ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }

    DecodeStep Decode(std::span<const std::uint8_t> block, const ContentSink& sink) override {
        ZSTD_inBuffer input{block.data(), block.size(), 0};
        while (true) {
            ZSTD_outBuffer output{piece_.data(), piece_.size(), 0};
            const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
            if (ZSTD_isError(result)) {
                // A window past the library's default limit (128 MiB) is a choice of the one who
                // compressed (zstd --long), not damage.
                return {ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge
                            ? Decoded::NotSupported
                            : Decoded::Damaged,
                        ZSTD_getErrorName(result)};
            }
            if (!sink(std::span(piece_).first(output.pos))) {
                return {Decoded::Stopped, {}};
            }
            // 0: a frame was decoded and flushed whole. Asked again with no input, the library
            // would answer for the next frame.
            frameEnded_ = result == 0;
            // A full piece may leave more output waiting inside libzstd.
            if (input.pos == input.size && (output.pos < output.size || frameEnded_)) {
                return {};
            }
        }
    }

    DecodeStep Finish(const ContentSink&) override {
        if (!frameEnded_) {
            return {Decoded::Damaged, std::string(EndsEarly)};
        }
        return {};
    }

  private:
    std::vector<std::uint8_t> piece_;
    ZSTD_DCtx* context_;
    bool frameEnded_ = false;
};

} // namespace

std::unique_ptr<StreamDecoder> NewZstdDecoder() {
    return std::make_unique<ZstdDecoder>();
}

} // namespace sorvex
