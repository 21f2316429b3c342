// The chosen file read once, start to end, in large blocks: each block is hashed as read and
// handed to its form's decoder, whose content is counted whole and kept up to `keep`. A stream
// found damaged is read on for the hash alone, which tells the user whether the file is the one
// its publisher hashed; a content past `cap` ends the reading at once.
#include "payload/chosen/chosen_file.h"

#include "payload/chosen/stream_decoder.h"
#include "platform/file.h"
#include "platform/sha256.h"

#include <algorithm>
#include <array>
#include <span>

namespace sorvex {

namespace {

constexpr std::int64_t BlockSize = std::int64_t{1} << 20;

constexpr std::array<std::uint8_t, 2> GzipMagic{0x1F, 0x8B};
constexpr std::array<std::uint8_t, 6> XzMagic{0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::array<std::uint8_t, 4> ZstdMagic{0x28, 0xB5, 0x2F, 0xFD};

bool StartsWith(std::span<const std::uint8_t> start, std::span<const std::uint8_t> magic) {
    return start.size() >= magic.size() && std::equal(magic.begin(), magic.end(), start.begin());
}

FileForm FormOf(std::span<const std::uint8_t> start) {
    if (StartsWith(start, GzipMagic)) {
        return FileForm::Gzip;
    }
    if (StartsWith(start, XzMagic)) {
        return FileForm::Xz;
    }
    if (StartsWith(start, ZstdMagic)) {
        return FileForm::Zstd;
    }
    return FileForm::Raw;
}

// The file's bytes are its content: a raw file, or any file read without decompressing.
class AsItIs final : public StreamDecoder {
  public:
    DecodeStep Decode(std::span<const std::uint8_t> block, const ContentSink& sink) override {
        return sink(block) ? DecodeStep{} : DecodeStep{Decoded::Stopped, {}};
    }
    DecodeStep Finish(const ContentSink&) override { return {}; }
};

std::unique_ptr<StreamDecoder> DecoderFor(FileForm form) {
    switch (form) {
    case FileForm::Gzip:
        return NewGzipDecoder();
    case FileForm::Xz:
        return NewXzDecoder();
    case FileForm::Zstd:
        return NewZstdDecoder();
    case FileForm::Raw:
        break;
    }
    return std::make_unique<AsItIs>();
}

// Keeps the content's first `keep` bytes and counts all of it, until it is longer than `cap`.
class ContentKeeper {
  public:
    ContentKeeper(std::vector<std::uint8_t>& content, std::int64_t keep, std::int64_t cap)
        : content_(content), keep_(keep), cap_(cap) {}

    bool Take(std::span<const std::uint8_t> piece) {
        const std::int64_t room = std::max<std::int64_t>(keep_ - length_, 0);
        const auto kept =
            static_cast<std::size_t>(std::min(room, static_cast<std::int64_t>(piece.size())));
        content_.insert(content_.end(), piece.begin(), piece.begin() + kept);
        length_ += static_cast<std::int64_t>(piece.size());
        return length_ <= cap_;
    }

    std::int64_t Length() const { return length_; }

  private:
    std::vector<std::uint8_t>& content_;
    std::int64_t keep_;
    std::int64_t cap_;
    std::int64_t length_ = 0;
};

// Nothing read is handed on once the file is refused.
ChosenFile Refused(ChosenFile chosen, ChosenFileProblem problem) {
    chosen.Problem = problem;
    chosen.Content = {};
    chosen.ContentLength = 0;
    return chosen;
}

ChosenFile Unreadable(ChosenFile chosen, platform::OpenError error) {
    chosen.Error = error;
    return Refused(std::move(chosen), ChosenFileProblem::Unreadable);
}

// Looked at before it is opened, so that only a regular file ever is: a FIFO would hold the
// reading until some writer came, and a device is nothing to install.
bool Open(const std::string& path, ChosenFile& chosen, platform::File& file) {
    chosen.Look = platform::LookAtPath(path);
    if (chosen.Look.Kind == platform::PathKind::Unknown) {
        chosen.Problem = ChosenFileProblem::Unreadable;
        chosen.Error = chosen.Look.Error;
        return false;
    }
    if (chosen.Look.Kind != platform::PathKind::File) {
        chosen.Problem = ChosenFileProblem::NotAFile;
        return false;
    }
    platform::OpenResult opened = platform::OpenOutsideFile(path);
    if (opened.error != platform::OpenError::None) {
        chosen.Problem = ChosenFileProblem::Unreadable;
        chosen.Error = opened.error;
        return false;
    }
    const std::int64_t length = opened.file.Length();
    if (length < 0) {
        chosen.Problem = ChosenFileProblem::Unreadable;
        chosen.Error = platform::OpenError::Other;
        return false;
    }
    chosen.FileLength = length;
    file = std::move(opened.file);
    return true;
}

} // namespace

ChosenFile ReadChosenFile(const std::string& path, std::int64_t keep, std::int64_t cap,
                          bool decompress, const std::function<void()>& between) {
    ChosenFile chosen;
    platform::File file;
    if (!Open(path, chosen, file)) {
        return chosen;
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(BlockSize));
    std::int64_t read = file.ReadAt(0, block);
    if (read < 0) {
        return Unreadable(std::move(chosen), file.LastError());
    }
    chosen.Form = FormOf(std::span(block).first(static_cast<std::size_t>(read)));
    const bool contentIsTheFile = !decompress || chosen.Form == FileForm::Raw;
    if (contentIsTheFile && chosen.FileLength > cap) {
        return Refused(std::move(chosen), ChosenFileProblem::TooLong);
    }
    const std::unique_ptr<StreamDecoder> decoder =
        DecoderFor(contentIsTheFile ? FileForm::Raw : chosen.Form);
    ContentKeeper keeper(chosen.Content, keep, cap);
    const ContentSink sink = [&keeper](std::span<const std::uint8_t> piece) {
        return keeper.Take(piece);
    };
    platform::Sha256 hash;
    DecodeStep step = decoder != nullptr ? DecodeStep{} : DecodeStep{Decoded::NotSupported, {}};
    std::int64_t position = 0;
    while (read > 0) {
        const auto bytes = std::span(block).first(static_cast<std::size_t>(read));
        hash.Add(bytes);
        position += read;
        if (step.State == Decoded::Going) {
            step = decoder->Decode(bytes, sink);
        }
        if (step.State == Decoded::Stopped) {
            return Refused(std::move(chosen), ChosenFileProblem::TooLong);
        }
        if (read < BlockSize) {
            break;
        }
        if (between) {
            between();
        }
        read = file.ReadAt(position, block);
        if (read < 0) {
            return Unreadable(std::move(chosen), file.LastError());
        }
    }
    if (step.State == Decoded::Going) {
        step = decoder->Finish(sink);
    }
    chosen.FileLength = position;
    chosen.Sha256 = hash.Hex();
    chosen.Detail = std::move(step.Detail);
    switch (step.State) {
    case Decoded::Going:
        chosen.ContentLength = keeper.Length();
        return chosen;
    case Decoded::Stopped:
        return Refused(std::move(chosen), ChosenFileProblem::TooLong);
    case Decoded::Damaged:
        return Refused(std::move(chosen), ChosenFileProblem::DamagedStream);
    case Decoded::NotSupported:
        break;
    }
    return Refused(std::move(chosen), ChosenFileProblem::FormNotSupported);
}

std::string_view FileFormName(FileForm form) {
    switch (form) {
    case FileForm::Gzip:
        return "gzip";
    case FileForm::Xz:
        return "xz";
    case FileForm::Zstd:
        return "zstd";
    case FileForm::Raw:
        break;
    }
    return "raw";
}

} // namespace sorvex
