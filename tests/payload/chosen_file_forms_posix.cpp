// The compressed files made by the programs that users make them with, and the hash as sha256sum
// gives it.
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/program_run.h"
#include "tests/payload/chosen_file_forms.h"

#include <gtest/gtest.h>

namespace sorvex::test {

const std::vector<FileForm> DecompressedForms = {FileForm::Gzip, FileForm::Xz, FileForm::Zstd};

// A failed ASSERT_EQ returns from this function only, so the caller goes on with whatever file is
// there.
void Compress(FileForm form, const std::string& original, const std::string& compressed) {
    const char* program = "cat";
    switch (form) {
    case FileForm::Gzip:
        // Fed by redirection and writing to standard output, the program leaves the original in
        // place, and the result may have any name, such as chosen.gz for xz data.
        program = GZIP " -c";
        break;
    case FileForm::Xz:
        program = XZ " -c";
        break;
    case FileForm::Zstd:
        program = ZSTD " -q -c";
        break;
    case FileForm::Raw:
        break;
    }
    ASSERT_EQ(fixtures::Run(std::string(program) + " < " + fixtures::Quoted(original) + " > " +
                            fixtures::Quoted(compressed)),
              0)
        << FileFormName(form) << " " << original;
}

std::string Sha256Sum(const std::string& file) {
    constexpr std::size_t Digits = 64;
    const fixtures::CapturedRun run = fixtures::RunCapturing({SHA256SUM, file});
    // Fewer than 64 characters cannot hold a hash. ADD_FAILURE is used because ASSERT macros need
    // a function that returns void.
    if (run.status != 0 || run.output.size() < Digits) {
        ADD_FAILURE() << "sha256sum gave no hash for " << file << ": " << run.output;
        return {};
    }
    return run.output.substr(0, Digits);
}

} // namespace sorvex::test
