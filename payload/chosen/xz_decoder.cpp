// xz through liblzma, streams one after another as `cat a.xz b.xz` makes and xz reads, with the
// stream padding between them that the format allows. liblzma has codes, not messages: the words
// are those its header gives each code.
#include "payload/chosen/stream_decoder.h"

#include <lzma.h>
#include <new>
#include <vector>

namespace sorvex {

namespace {

// Every preset of xz decodes within it (-9 needs 65 MiB); only a dictionary chosen far larger than
// anything the player's partition could hold is refused, rather than allocated.
constexpr std::uint64_t MemoryLimit = std::uint64_t{256} << 20;

DecodeStep Failure(lzma_ret result) {
    switch (result) {
    case LZMA_MEMLIMIT_ERROR:
        return {Decoded::NotSupported, "Memory usage limit was reached"};
    case LZMA_OPTIONS_ERROR:
        return {Decoded::NotSupported, "Invalid or unsupported options"};
    case LZMA_MEM_ERROR:
        return {Decoded::Damaged, "Cannot allocate memory"};
    case LZMA_FORMAT_ERROR:
        return {Decoded::Damaged, "File format not recognized"};
    case LZMA_DATA_ERROR:
        return {Decoded::Damaged, "Data is corrupt"};
    // No progress is possible: at the end of the file, the stream was cut short.
    case LZMA_BUF_ERROR:
        return {Decoded::Damaged, std::string(EndsEarly)};
    default:
        return {Decoded::Damaged, "liblzma error " + std::to_string(static_cast<int>(result))};
    }
}

class XzDecoder final : public StreamDecoder {
  public:
    XzDecoder() : piece_(DecodedPieceSize) {
        // Fails only where memory is short, as any allocation here may.
        if (lzma_stream_decoder(&stream_, MemoryLimit, LZMA_CONCATENATED) != LZMA_OK) {
            throw std::bad_alloc();
        }
    }
    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;
    ~XzDecoder() override { lzma_end(&stream_); }

    DecodeStep Decode(std::span<const std::uint8_t> block, const ContentSink& sink) override {
        return Code(block, LZMA_RUN, sink);
    }

    // With concatenated streams, only LZMA_FINISH tells the decoder that no other stream follows.
    DecodeStep Finish(const ContentSink& sink) override { return Code({}, LZMA_FINISH, sink); }

  private:
    DecodeStep Code(std::span<const std::uint8_t> input, lzma_action action,
                    const ContentSink& sink) {
        stream_.next_in = input.data();
        stream_.avail_in = input.size();
        while (true) {
            stream_.next_out = piece_.data();
            stream_.avail_out = piece_.size();
            const lzma_ret result = lzma_code(&stream_, action);
            if (!sink(std::span(piece_).first(piece_.size() - stream_.avail_out))) {
                return {Decoded::Stopped, {}};
            }
            if (result == LZMA_STREAM_END) {
                return {};
            }
            if (result != LZMA_OK) {
                return Failure(result);
            }
            // A full piece may leave more output waiting inside liblzma.
            if (action == LZMA_RUN && stream_.avail_in == 0 && stream_.avail_out > 0) {
                return {};
            }
        }
    }

    lzma_stream stream_ = LZMA_STREAM_INIT;
    std::vector<std::uint8_t> piece_;
};

} // namespace

std::unique_ptr<StreamDecoder> NewXzDecoder() {
    return std::make_unique<XzDecoder>();
}

} // namespace sorvex
