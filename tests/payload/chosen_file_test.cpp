// A root image or kernel that the user brings, read whole once: raw or compressed by the programs
// users compress with (chosen_file_forms.h), at sizes around what is kept and across the reading's
// blocks; damaged, cut and bloated streams; and paths that name no file.
#include "disk/disk_map.h"
#include "payload/chosen/chosen_file.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/test_directory.h"
#include "tests/payload/chosen_file_forms.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace sorvex {
namespace {

using fixtures::Bytes;

constexpr std::int64_t MiB = 1024 * 1024;
// Not a multiple of anything the reading or the decoders work in.
constexpr std::int64_t Keep = 1'500'007;
constexpr std::int64_t Cap = 16 * MiB;

// Text-like bytes, which every form compresses, so that a damaged stream is a coded one.
Bytes Compressible(std::int64_t count, std::uint32_t seed) {
    Bytes bytes = fixtures::PatternBytes(count, seed);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>('a' + byte % 16);
    }
    return bytes;
}

Bytes FirstBytes(const Bytes& bytes, std::int64_t count) {
    return Bytes(bytes.begin(), bytes.begin() + std::min<std::int64_t>(count, bytes.size()));
}

Bytes Joined(const std::vector<Bytes>& parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// Every form this build reads, raw first.
std::vector<FileForm> ReadForms() {
    std::vector<FileForm> forms = {FileForm::Raw};
    forms.insert(forms.end(), test::DecompressedForms.begin(), test::DecompressedForms.end());
    return forms;
}

class ChosenFileTest : public testing::Test {
  protected:
    // The original's bytes in the form, in a file whose name says nothing of it (the form is known
    // by its content alone).
    std::string Made(FileForm form, const Bytes& original) {
        const std::string originalFile = directory_.File("original");
        fixtures::WriteFile(originalFile, original);
        return Made(form, originalFile);
    }

    std::string Made(FileForm form, const std::string& originalFile) {
        const std::string file = directory_.File("chosen.gz");
        test::Compress(form, originalFile, file);
        return file;
    }

    const fixtures::TestDirectory directory_;
};

// The file as given, hashed and measured: what every reading of a whole file tells.
void ExpectWholeFile(const ChosenFile& chosen, const std::string& file) {
    EXPECT_EQ(chosen.FileLength, fixtures::SizeOf(file));
    EXPECT_EQ(chosen.Sha256, test::Sha256Sum(file));
}

void ExpectRefused(const ChosenFile& chosen, ChosenFileProblem problem) {
    EXPECT_EQ(chosen.Problem, problem);
    EXPECT_TRUE(chosen.Content.empty());
}

TEST_F(ChosenFileTest, ReadsEveryFormWholeAndKeepsTheContentsStart) {
    // 2 MiB: a whole number of the pieces the decoders hand on, where one ends as the stream does.
    const std::vector<std::int64_t> sizes = {0, 1000, Keep, Keep + 1, 2 * MiB, 5 * MiB + 7};
    for (const FileForm form : ReadForms()) {
        for (const std::int64_t size : sizes) {
            SCOPED_TRACE(std::string(FileFormName(form)) + ", " + std::to_string(size) + " bytes");
            const Bytes original = Compressible(size, static_cast<std::uint32_t>(size));
            const std::string file = Made(form, original);
            int betweenBlocks = 0;
            const ChosenFile chosen =
                ReadChosenFile(file, Keep, Cap, true, [&] { ++betweenBlocks; });
            EXPECT_EQ(chosen.Problem, ChosenFileProblem::None);
            EXPECT_EQ(chosen.Form, form);
            ExpectWholeFile(chosen, file);
            EXPECT_EQ(chosen.ContentLength, size);
            EXPECT_TRUE(chosen.Content == FirstBytes(original, Keep));
            EXPECT_EQ(betweenBlocks > 0, fixtures::SizeOf(file) > MiB);

            // A kernel is taken as it is, whatever it looks like.
            const ChosenFile asItIs = ReadChosenFile(file, Keep, Cap, false);
            EXPECT_EQ(asItIs.Problem, ChosenFileProblem::None);
            EXPECT_EQ(asItIs.Form, form);
            ExpectWholeFile(asItIs, file);
            EXPECT_EQ(asItIs.ContentLength, fixtures::SizeOf(file));
            EXPECT_TRUE(asItIs.Content == fixtures::ReadBytes(file, 0, Keep));
        }
    }
}

TEST_F(ChosenFileTest, ReadsMembersStreamsAndFramesOneAfterAnother) {
    const std::vector<Bytes> parts = {Compressible(300'000, 1), {}, Compressible(2 * MiB, 2)};
    for (const FileForm form : test::DecompressedForms) {
        SCOPED_TRACE(FileFormName(form));
        std::vector<Bytes> compressed;
        for (const Bytes& part : parts) {
            compressed.push_back(fixtures::ReadFile(Made(form, part)));
        }
        const std::string file = directory_.File("joined");
        fixtures::WriteFile(file, Joined(compressed));
        const ChosenFile chosen = ReadChosenFile(file, Cap, Cap, true);
        EXPECT_EQ(chosen.Problem, ChosenFileProblem::None);
        ExpectWholeFile(chosen, file);
        EXPECT_TRUE(chosen.Content == Joined(parts));
        EXPECT_EQ(chosen.ContentLength, static_cast<std::int64_t>(Joined(parts).size()));
    }
}

struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
};

// Refused, and still hashed whole: the hash tells the user the file is not the one published.
TEST_F(ChosenFileTest, RefusesADamagedOrCutStreamWithTheLibrarysWords) {
    const std::vector<Damage> damages = {
        {"cut in the middle", [](Bytes& bytes) { bytes.resize(bytes.size() / 2); }},
        {"cut before its last byte", [](Bytes& bytes) { bytes.pop_back(); }},
        {"cut after its first six bytes", [](Bytes& bytes) { bytes.resize(6); }},
        {"a byte flipped in the middle", [](Bytes& bytes) { bytes[bytes.size() / 2] ^= 0xFF; }},
        {"garbage after its end",
         [](Bytes& bytes) {
             const Bytes garbage = fixtures::PatternBytes(100, 9);
             bytes.insert(bytes.end(), garbage.begin(), garbage.end());
         }},
    };
    const Bytes original = Compressible(2 * MiB + 3, 4);
    for (const FileForm form : test::DecompressedForms) {
        const Bytes whole = fixtures::ReadFile(Made(form, original));
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(FileFormName(form)) + ", " + damage.what);
            Bytes damaged = whole;
            damage.apply(damaged);
            const std::string file = directory_.File("damaged");
            fixtures::WriteFile(file, damaged);
            const ChosenFile chosen = ReadChosenFile(file, Keep, Cap, true);
            ExpectRefused(chosen, ChosenFileProblem::DamagedStream);
            EXPECT_EQ(chosen.Form, form);
            EXPECT_FALSE(chosen.Detail.empty());
            ExpectWholeFile(chosen, file);
        }
    }
}

// Known by its magic alone: garbage after it is a damaged stream, or, where this build has no
// library for the form, one it cannot read; hashed whole either way.
TEST_F(ChosenFileTest, TellsTheFormByItsMagic) {
    const std::vector<std::pair<FileForm, Bytes>> magics = {
        {FileForm::Gzip, {0x1F, 0x8B}},
        {FileForm::Xz, {0xFD, '7', 'z', 'X', 'Z', 0x00}},
        {FileForm::Zstd, {0x28, 0xB5, 0x2F, 0xFD}},
    };
    for (const auto& [form, magic] : magics) {
        SCOPED_TRACE(FileFormName(form));
        const std::string file = directory_.File("magic");
        fixtures::WriteFile(file, Joined({magic, fixtures::PatternBytes(3 * MiB, 5)}));
        const ChosenFile chosen = ReadChosenFile(file, Keep, Cap, true);
        const bool read =
            std::ranges::find(test::DecompressedForms, form) != test::DecompressedForms.end();
        ExpectRefused(chosen, read ? ChosenFileProblem::DamagedStream
                                   : ChosenFileProblem::FormNotSupported);
        EXPECT_EQ(chosen.Form, form);
        ExpectWholeFile(chosen, file);

        // One byte short of its magic, a file is raw.
        fixtures::WriteFile(file, FirstBytes(magic, static_cast<std::int64_t>(magic.size()) - 1));
        const ChosenFile shorter = ReadChosenFile(file, Keep, Cap, true);
        EXPECT_EQ(shorter.Problem, ChosenFileProblem::None);
        EXPECT_EQ(shorter.Form, FileForm::Raw);
    }
}

struct LengthCase {
    const char* what;
    std::int64_t zeros;
    std::int64_t cap;
    bool cutShort;
    ChosenFileProblem expected;
};

// A content past the cap ends the reading there, unhashed: a small file that decompresses to far
// more than the partition (a decompression bomb) is not decoded to its end, where a stream cut
// short would have been found damaged.
TEST_F(ChosenFileTest, StopsOnceTheContentIsLongerThanTheCap) {
    using enum ChosenFileProblem;
    const std::vector<LengthCase> cases = {
        {"exactly the cap", 3 * MiB, 3 * MiB, false, None},
        {"one byte past the cap", 3 * MiB + 1, 3 * MiB, false, TooLong},
        {"64 MiB of zeros for the Linux partition, cut short", 64 * MiB, LinuxPartitionSize, true,
         TooLong},
    };
    for (const FileForm form : ReadForms()) {
        for (const LengthCase& length : cases) {
            SCOPED_TRACE(std::string(FileFormName(form)) + ", " + length.what);
            const std::string zeros = directory_.File("zeros");
            fixtures::MakeSparseFile(zeros, length.zeros);
            const std::string file = Made(form, zeros);
            if (length.cutShort) {
                std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
            }
            const ChosenFile chosen = ReadChosenFile(file, LinuxPartitionSize, length.cap, true);
            EXPECT_EQ(chosen.Problem, length.expected);
            EXPECT_EQ(chosen.Form, form);
            if (length.expected == None) {
                ExpectWholeFile(chosen, file);
                EXPECT_EQ(chosen.ContentLength, length.zeros);
                EXPECT_TRUE(chosen.Content == Bytes(static_cast<std::size_t>(length.zeros), 0));
            } else {
                ExpectRefused(chosen, length.expected);
                EXPECT_EQ(chosen.Sha256, "");
            }
        }
    }
}

TEST_F(ChosenFileTest, TakesAFileAsItIsOnlyUpToTheCapAndUnread) {
    const std::string file = Made(test::DecompressedForms.front(), Compressible(MiB, 6));
    const ChosenFile chosen = ReadChosenFile(file, Keep, fixtures::SizeOf(file) - 1, false);
    ExpectRefused(chosen, ChosenFileProblem::TooLong);
    EXPECT_EQ(chosen.FileLength, fixtures::SizeOf(file));
    EXPECT_EQ(chosen.Sha256, "");
}

TEST_F(ChosenFileTest, RefusesAFolderAndAMissingPathAsNoFile) {
    const std::string folder = directory_.File("folder");
    std::filesystem::create_directory(folder);
    const std::vector<std::pair<std::string, platform::PathKind>> paths = {
        {folder, platform::PathKind::Folder},
        {directory_.File("missing"), platform::PathKind::Missing},
    };
    for (const auto& [path, kind] : paths) {
        SCOPED_TRACE(path);
        const ChosenFile chosen = ReadChosenFile(path, Keep, Cap, true);
        ExpectRefused(chosen, ChosenFileProblem::NotAFile);
        EXPECT_EQ(chosen.Look.Kind, kind);
        EXPECT_EQ(chosen.Sha256, "");
    }
}

} // namespace
} // namespace sorvex
