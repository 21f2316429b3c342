// The two root images as the installer carries them: ext3 with exactly the agreed parameters, the
// size of the Linux partition, a clean check, and the journal state of each language.
#include "rootfs_support.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/program_run.h"
#include "tests/fixtures/test_directory.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace {

namespace fixtures = sorvex::fixtures;

// Inspects the finished root images with the e2fsprogs tools and by reading their bytes. Most
// tests run for both languages through RootImageTest, whose Variant says whether the journal
// should still hold transactions; the English image has none pending and the Japanese one does.
// These tests only read the images, while the last one replays the Japanese journal on a copy and
// compares the result with the original.
constexpr std::size_t kImageSize = 32'901'120;
constexpr std::size_t kBlockSize = 1024;
// The file system's 32128 blocks of 1024 bytes take 32,899,072 bytes; the image is 2048 bytes
// longer, and that remainder must be zero.
constexpr std::size_t kZeroTail = 2048;

struct Variant {
    const char* language;
    bool pendingJournal;
};

void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.language;
}

class RootImageTest : public testing::TestWithParam<Variant> {
  protected:
    std::filesystem::path Image() const { return ImagePath(GetParam().language); }
};

// Every block that holds a bitmap or part of an inode table, from dumpe2fs's group listing.
std::set<unsigned long> BitmapAndInodeTableBlocks(const std::filesystem::path& image) {
    // Group 1 is the word Block or Inode, so the block number is in group 2.
    static const std::regex bitmap(R"(^  (Block|Inode) bitmap at (\d+))");
    static const std::regex table(R"(^  Inode table at (\d+)-(\d+))");
    std::set<unsigned long> blocks;
    for (const auto& line : Lines(Dumpe2fs(image, false))) {
        std::smatch match;
        if (std::regex_search(line, match, bitmap))
            blocks.insert(std::stoul(match[2]));
        // dumpe2fs prints the table as an inclusive range, so the last block must be inserted too:
        // a range of 6-8 adds 6, 7 and 8.
        if (std::regex_search(line, match, table))
            for (auto block = std::stoul(match[1]); block <= std::stoul(match[2]); ++block)
                blocks.insert(block);
    }
    return blocks;
}

TEST_P(RootImageTest, SuperblockHasEveryAgreedParameter) {
    const auto fields = SuperblockFields(Image());
    const bool pending = GetParam().pendingJournal;
    // Several values depend on each other: four groups of 2008 inodes make 8032, and 1606 is five
    // percent of 32128 blocks, rounded down. A change to the image's size or layout therefore
    // touches more than one line here.
    const std::map<std::string, std::string> expected = {
        {"Filesystem revision #", "1 (dynamic)"},
        {"Block size", "1024"},
        {"First block", "1"},
        {"Block count", "32128"},
        {"Blocks per group", "8192"},
        {"Inode count", "8032"},
        {"Inodes per group", "2008"},
        {"Inode size", "128"},
        {"First inode", "11"},
        {"Reserved block count", "1606"},
        {"Filesystem features", pending ? "has_journal filetype needs_recovery sparse_super"
                                        : "has_journal filetype sparse_super"},
        {"Journal inode", "8"},
        {"Total journal size", "1024k"},
        {"Total journal blocks", "1024"},
        {"Journal features", "journal_incompat_revoke"},
        {"Journal start", pending ? "1" : "0"},
        {"Maximum mount count", "-1"},
        {"Check interval", "15552000 (6 months)"},
        {"Errors behavior", "Continue"},
        {"Filesystem state", "clean"},
        {"Filesystem volume name", "<none>"},
        {"Free inodes", "7888"},
    };
    for (const auto& [name, value] : expected) {
        // A missing field has to end the test here, because at() would throw on the next line.
        ASSERT_TRUE(fields.count(name)) << name;
        EXPECT_EQ(fields.at(name), value) << name;
    }
}

TEST_P(RootImageTest, GroupsCarrySparseSuperblockCopiesWithoutReservedDescriptors) {
    const auto listing = Dumpe2fs(Image(), false);
    std::vector<std::string> groups;
    std::vector<std::string> superblocks;
    for (const auto& line : Lines(listing)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("Group ", 0) == 0)
            groups.push_back(line);
        if (line.find("superblock at") != std::string::npos)
            superblocks.push_back(line);
    }
    // Numbering starts at block 1, so three full groups of 8192 end at 24576 and the last group
    // holds the remaining 7551 blocks.
    EXPECT_EQ(groups, (std::vector<std::string>{
                          "Group 0: (Blocks 1-8192)", "Group 1: (Blocks 8193-16384)",
                          "Group 2: (Blocks 16385-24576)", "Group 3: (Blocks 24577-32127)"}));
    // With sparse_super, copies are kept in groups 0 and 1 and in powers of 3, 5 and 7; of these
    // four groups, only group 2 has none.
    EXPECT_EQ(superblocks, (std::vector<std::string>{
                               "  Primary superblock at 1, Group descriptors at 2-2",
                               "  Backup superblock at 8193, Group descriptors at 8194-8194",
                               "  Backup superblock at 24577, Group descriptors at 24578-24578"}));
    EXPECT_EQ(listing.find("Reserved GDT"), std::string::npos);
}

TEST_P(RootImageTest, JournalSuperblockIsVersionTwo) {
    const auto bytes = fixtures::ReadFile(Image());
    // The journal is a file inside the image, so its block 0 is first translated to a block of the
    // image and then to a byte offset.
    const auto offset = JournalBlockOnDisk(Image(), 0) * kBlockSize;
    ASSERT_LT(offset + 8, bytes.size());
    const std::vector<std::uint8_t> header(bytes.begin() + offset, bytes.begin() + offset + 8);
    // Journal fields are big-endian: the magic number 0xC03B3998, then block type 4, which marks a
    // version 2 journal superblock.
    EXPECT_EQ(header, (std::vector<std::uint8_t>{0xC0, 0x3B, 0x39, 0x98, 0, 0, 0, 4}));
}

TEST_P(RootImageTest, FillsTheLinuxPartitionAndEndsInZeros) {
    const auto bytes = fixtures::ReadFile(Image());
    // The size check is fatal because the next line steps back kZeroTail bytes from the end, which
    // needs a file at least that long.
    ASSERT_EQ(bytes.size(), kImageSize);
    EXPECT_TRUE(std::all_of(bytes.end() - kZeroTail, bytes.end(), [](auto b) { return b == 0; }));
}

TEST_P(RootImageTest, PassesAForcedReadOnlyCheck) {
    // -f checks even a file system marked clean, and -n opens it read-only and answers no to every
    // question, so the image stays as it is for the other tests.
    EXPECT_EQ(E2fsck(Image(), "-fn"), 0);
}

TEST_P(RootImageTest, JournalHoldsWhatTheLanguageNeeds) {
    const auto log = Debugfs(Image(), "logdump");
    // A start block of 0 means that there is nothing to replay, so no transaction may be found
    // either.
    if (!GetParam().pendingJournal) {
        EXPECT_NE(log.find("Journal starts at block 0, transaction 1"), std::string::npos) << log;
        EXPECT_EQ(log.find("Found expected sequence"), std::string::npos) << log;
        return;
    }
    EXPECT_NE(log.find("Journal starts at block 1, transaction 1"), std::string::npos) << log;
    static const std::regex commit(R"(Found expected sequence (\d+), type 2 \(commit block\))");
    std::vector<int> committed;
    for (const auto& line : Lines(log)) {
        std::smatch match;
        if (std::regex_search(line, match, commit))
            committed.push_back(std::stoi(match[1]));
    }
    // Comparing the whole list requires exactly three committed transactions, in sequence; a
    // missing, repeated or additional commit fails.
    EXPECT_EQ(committed, (std::vector<int>{1, 2, 3})) << log;
}

TEST_P(RootImageTest, JournalRewritesOnlyBitmapAndInodeTableBlocks) {
    const auto allowed = BitmapAndInodeTableBlocks(Image());
    static const std::regex logged(R"(FS block (\d+) logged at journal block)");
    std::size_t count = 0;
    for (const auto& line : Lines(Debugfs(Image(), "logdump -a"))) {
        std::smatch match;
        if (std::regex_search(line, match, logged)) {
            ++count;
            EXPECT_TRUE(allowed.count(std::stoul(match[1]))) << line;
        }
    }
    // Without this count the loop would pass on a log with no matching lines. The Japanese image
    // must log at least one block and the English one none.
    EXPECT_EQ(count > 0, GetParam().pendingJournal);
}

INSTANTIATE_TEST_SUITE_P(Languages, RootImageTest,
                         testing::Values(Variant{"en", false}, Variant{"ja", true}),
                         [](const auto& variant) { return std::string(variant.param.language); });

// Replaying the Japanese journal, as the first mount does, leaves a clean file system whose
// blocks are those of the image: only the superblock and the journal's own superblock change.
TEST(JapaneseRootImage, ReplayedJournalLeavesTheSameCleanFileSystem) {
    // e2fsck -fy writes to the file it is given, so the replay works on a copy and the original
    // stays available for the comparison below.
    const fixtures::TestDirectory dir;
    const std::filesystem::path copy = dir.File("rootfs-ja.img");
    std::filesystem::copy_file(ImagePath("ja"), copy);

    const auto replay = fixtures::RunCapturing(
        {"/bin/sh", "-c", std::string(SORVEX_E2FSCK) + " -fy " + fixtures::Quoted(copy)});
    // Status 1 means that e2fsck corrected something, which is acceptable after a replay; higher
    // values report a needed reboot, errors left uncorrected or a failed run.
    EXPECT_LE(replay.status, 1) << replay.output;
    EXPECT_NE(replay.output.find("recovering journal"), std::string::npos) << replay.output;
    EXPECT_EQ(E2fsck(copy, "-fn"), 0);
    const auto fields = SuperblockFields(copy);
    EXPECT_EQ(fields.at("Filesystem features"), "has_journal filetype sparse_super");
    EXPECT_EQ(fields.at("Journal start"), "0");

    const auto before = fixtures::ReadFile(ImagePath("ja"));
    const auto after = fixtures::ReadFile(copy);
    ASSERT_EQ(before.size(), after.size());
    // Block 1 holds the primary superblock, as bytes 1024 to 2047. Dividing a byte's position by
    // the block size gives its block, so a change at byte 1500 is allowed and one at byte 2048 is
    // not, unless the journal's superblock lies there.
    const std::set<std::size_t> mayChange = {1, JournalBlockOnDisk(copy, 0)};
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            ASSERT_TRUE(mayChange.count(i / kBlockSize)) << "byte " << i << " changed";
        }
    }
}

} // namespace
