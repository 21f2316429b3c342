// Wine cannot run the Linux programs: gzip files come from zlib's own gzip writer, and xz and zstd
// files, which this build refuses, are never made. The hash is the system's SHA-256 of the file
// read whole, in one piece, where the installer adds it block by block.
#include "platform/sha256.h"
#include "tests/fixtures/bytes.h"
#include "tests/payload/chosen_file_forms.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace sorvex::test {

const std::vector<FileForm> DecompressedForms = {FileForm::Gzip};

void Compress(FileForm form, const std::string& original, const std::string& compressed) {
    const fixtures::Bytes bytes = fixtures::ReadFile(original);
    if (form == FileForm::Raw) {
        fixtures::WriteFile(compressed, bytes);
        return;
    }
    ASSERT_EQ(form, FileForm::Gzip) << "no " << FileFormName(form) << " files under Wine";
    const gzFile file = gzopen(compressed.c_str(), "wb");
    ASSERT_NE(file, nullptr) << compressed;
    const int written =
        bytes.empty() ? 0 : gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(written, static_cast<int>(bytes.size())) << compressed;
    EXPECT_EQ(gzclose(file), Z_OK) << compressed;
}

std::string Sha256Sum(const std::string& file) {
    platform::Sha256 hash;
    hash.Add(fixtures::ReadFile(file));
    return hash.Hex();
}

} // namespace sorvex::test
