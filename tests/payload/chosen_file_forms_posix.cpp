// The compressed files made by the programs that users make them with, and the hash as sha256sum
// gives it.
#include "tests/fixtures/bytes.h"
#include "tests/payload/chosen_file_forms.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace sorvex::test {

const std::vector<FileForm> DecompressedForms = {FileForm::Gzip, FileForm::Xz, FileForm::Zstd};

void Compress(FileForm form, const std::string& original, const std::string& compressed) {
    const char* program = "cat";
    switch (form) {
    case FileForm::Gzip:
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
    const std::unique_ptr<FILE, int (*)(FILE*)> output(
        popen((SHA256SUM " " + fixtures::Quoted(file)).c_str(), "r"), pclose);
    std::array<char, 65> digits{};
    if (output == nullptr || std::fgets(digits.data(), digits.size(), output.get()) == nullptr) {
        ADD_FAILURE() << "sha256sum gave nothing for " << file;
        return {};
    }
    return digits.data();
}

} // namespace sorvex::test
