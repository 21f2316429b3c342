// How the tests of a chosen file make its compressed forms and know its hash. On Linux the gzip,
// xz, zstd and sha256sum programs do it; under Wine, which cannot run them, zlib in the test makes
// gzip files and the system's SHA-256 (checked against the published vectors in the platform
// tests) hashes them.
#pragma once

#include "payload/chosen/chosen_file.h"

#include <string>
#include <vector>

namespace sorvex::test {

// The compressed forms this build decompresses, whose files this system's tests can make.
extern const std::vector<FileForm> DecompressedForms;

// Writes the original file compressed in one of DecompressedForms (copied as it is for Raw).
void Compress(FileForm form, const std::string& original, const std::string& compressed);

// The SHA-256 of the file, as 64 lowercase hexadecimal digits.
std::string Sha256Sum(const std::string& file);

} // namespace sorvex::test
