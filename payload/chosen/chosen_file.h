// A root filesystem image or a kernel that the user chose, read whole once before anything is
// written to the player: decompressed whole, so that a truncated or damaged stream is refused now
// and never found half way through the writes; hashed as the file is given, so that the user can
// compare it with the hash its publisher gives; and its content kept in memory for the install.
#pragma once

#include "platform/path_kind.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvex {

enum class FileForm { Raw, Gzip, Xz, Zstd };

enum class ChosenFileProblem {
    None,
    NotAFile,         // missing, a folder, a FIFO, a device, a link to nothing: Look tells which
    Unreadable,       // it could not be opened or a read failed: Error tells why
    DamagedStream,    // the compressed stream is damaged or ends early: Detail holds the library's
                      // words
    FormNotSupported, // compressed in a form this build cannot read (the Windows build: xz, zstd)
    TooLong,          // its content (decompressed) is longer than `cap`
};

struct ChosenFile {
    ChosenFileProblem Problem = ChosenFileProblem::None;
    // Known from the content's first bytes, never the name.
    FileForm Form = FileForm::Raw;
    platform::PathLook Look{};                             // NotAFile
    platform::OpenError Error = platform::OpenError::None; // Unreadable
    // DamagedStream; FormNotSupported too, where the library said why (a window or dictionary
    // larger than this build allows).
    std::string Detail;
    std::int64_t FileLength = 0; // the file as given
    // Of the file as given, 64 lowercase hex digits; set whenever the whole file was read (also for
    // DamagedStream and FormNotSupported).
    std::string Sha256;
    // The first `keep` bytes of the content (decompressed when decompress).
    std::vector<std::uint8_t> Content;
    std::int64_t ContentLength = 0; // the content's whole length (meaningful for None)
};

// Reads the file once, start to end. decompress=false: the content is the file's bytes as they are
// (a kernel), Form still tells what it looks like. `between` (may be empty) is called between two
// blocks read, so that a window can handle its messages.
ChosenFile ReadChosenFile(const std::string& path, std::int64_t keep, std::int64_t cap,
                          bool decompress, const std::function<void()>& between = {});

std::string_view FileFormName(FileForm form); // "raw", "gzip", "xz", "zstd"

} // namespace sorvex
