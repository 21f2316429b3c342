// The trees inside the two root images, read back with debugfs: exactly the manifest's entries
// with their owners, modes, devices, links and file contents, the same in both languages but for
// the menu program.
#include "rootfs_support.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/program_run.h"
#include "tests/fixtures/test_directory.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fixtures = sorvex::fixtures;

constexpr std::size_t kTreeEntries = 134; // not counting the root directory

// What the arguments hold depends on the type: major and minor number for 'c' and 'b', the target
// for 'l'.
struct ManifestEntry {
    char type;
    std::string path;
    unsigned mode; // with the type bits
    unsigned uid;
    unsigned gid;
    std::vector<std::string> arguments;
};

// These are the octal file-type bits of a Unix mode. The default covers both 'f' and 'm', since
// the menu program is a regular file in the image too.
unsigned TypeBits(char type) {
    switch (type) {
    case 'd':
        return 0040000;
    case 'l':
        return 0120000;
    case 'c':
        return 0020000;
    case 'b':
        return 0060000;
    case 'p':
        return 0010000;
    default:
        return 0100000;
    }
}

std::vector<ManifestEntry> ReadManifest() {
    const fixtures::Bytes manifest = fixtures::ReadFile(ManifestPath());
    std::vector<ManifestEntry> entries;
    for (const std::string& line : Lines(std::string(manifest.begin(), manifest.end()))) {
        std::istringstream fields(line);
        std::string type, path, mode;
        ManifestEntry entry{};
        // Blank lines, and lines whose first five fields can't be read, are skipped without an
        // error; the entry count in HoldsExactlyTheManifestEntries is what notices a lost line.
        // type[0] is looked at only after the reads succeed, so type is never empty there.
        if (!(fields >> type >> path >> mode >> entry.uid >> entry.gid) || type[0] == '#')
            continue;
        entry.type = type[0];
        entry.path = path;
        // The manifest writes modes in octal: type 'd' with 755 becomes 040755, the form in which
        // ReadTree returns a mode.
        entry.mode = TypeBits(entry.type) | static_cast<unsigned>(std::stoul(mode, nullptr, 8));
        for (std::string argument; fields >> argument;)
            entry.arguments.push_back(argument);
        entries.push_back(entry);
    }
    return entries;
}

// The defaulted comparison includes the inode number, so two trees are equal only if their entries
// also got the same inodes. The size stays as text and is empty when the listing gives none.
struct TreeEntry {
    unsigned inode;
    unsigned mode;
    unsigned uid;
    unsigned gid;
    std::string size;
    bool operator==(const TreeEntry&) const = default;
};

std::string Join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Every entry of the image by path, walking the directories with debugfs's "ls -p", whose lines
// read /inode/mode/uid/gid/name/size/.
std::map<std::string, TreeEntry> ReadTree(const std::filesystem::path& image) {
    std::map<std::string, TreeEntry> tree;
    // Directories still to be listed. The order they are taken in doesn't matter, because the map
    // sorts the result by path.
    std::vector<std::string> pending = {"/"};
    while (!pending.empty()) {
        const std::string dir = pending.back();
        pending.pop_back();
        for (const auto& line : Lines(Debugfs(image, "ls -p " + dir))) {
            // The leading slash makes parts[0] empty, so the fields count from 1:
            // "/12/100755/0/0/menu/34/" puts the inode 12 in parts[1], the name in parts[5] and
            // the size 34 in parts[6].
            std::vector<std::string> parts;
            std::istringstream in(line);
            for (std::string part; std::getline(in, part, '/');)
                parts.push_back(part);
            // Unused slots (inode 0) fill lost+found's reserved blocks.
            if (parts.size() < 6 || parts[1] == "0" || parts[5] == "..")
                continue;
            const TreeEntry entry{static_cast<unsigned>(std::stoul(parts[1])),
                                  static_cast<unsigned>(std::stoul(parts[2], nullptr, 8)),
                                  static_cast<unsigned>(std::stoul(parts[3])),
                                  static_cast<unsigned>(std::stoul(parts[4])),
                                  parts.size() > 6 ? parts[6] : ""};
            // The root has no parent listing to name it, so its own "." is what brings it into the
            // tree. For other directories the emplace changes nothing, as the parent's listing has
            // already added them. Going on to the next line also keeps "." out of pending, where
            // it would be listed again without end.
            if (parts[5] == ".") {
                tree.emplace(dir, entry);
                continue;
            }
            const auto path = Join(dir, parts[5]);
            tree.emplace(path, entry);
            // The mask leaves only the type bits, so links to directories are recorded but not
            // followed.
            if ((entry.mode & 0170000) == 0040000)
                pending.push_back(path);
        }
    }
    return tree;
}

// The answers of one debugfs run to one "stat" per path, by path.
std::map<std::string, std::string> StatEach(const std::filesystem::path& image,
                                            const std::vector<std::string>& paths,
                                            const std::filesystem::path& workDir) {
    const auto commands = workDir / "stat-commands";
    {
        // The inner block closes the stream, so the commands are on disk before debugfs reads
        // them.
        std::ofstream out(commands);
        for (const auto& path : paths)
            out << "stat " << path << "\n";
    }
    const auto result =
        fixtures::RunCapturing({"/bin/sh", "-c",
                                std::string(SORVEX_DEBUGFS) + " -f " + fixtures::Quoted(commands) +
                                    " " + fixtures::Quoted(image) + " 2>/dev/null"});
    std::map<std::string, std::string> answers;
    std::string current;
    for (const auto& line : Lines(result.output)) {
        // With -f, debugfs repeats each command after its prompt, and that line starts a new
        // answer; 14 is the length of "debugfs: stat ". Anything printed before the first such
        // line is dropped. The run's status isn't checked here, but a path without an answer is
        // absent from the map, so the caller's stats.at throws.
        if (line.rfind("debugfs: stat ", 0) == 0)
            current = line.substr(14);
        else if (!current.empty())
            answers[current] += line + "\n";
    }
    return answers;
}

// Matches how debugfs prints the numbers, in decimal with at least two digits: "1" and "3" give
// "01:03". A missing argument throws from at().
std::string DeviceNumbers(const std::vector<std::string>& arguments) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", std::stoi(arguments.at(0)),
                  std::stoi(arguments.at(1)));
    return text;
}

class RootTreeTest : public testing::TestWithParam<const char*> {};

TEST_P(RootTreeTest, HoldsExactlyTheManifestEntries) {
    const auto image = ImagePath(GetParam());
    const auto manifest = ReadManifest();
    const auto tree = ReadTree(image);
    // The manifest lists the root directory as well, hence the extra one. With equal sizes, and
    // every manifest path then found in the tree, the image has no room for an unlisted entry,
    // provided the manifest names no path twice.
    ASSERT_EQ(manifest.size(), kTreeEntries + 1);
    ASSERT_EQ(tree.size(), manifest.size());

    const fixtures::TestDirectory dir;
    std::vector<std::string> special;
    for (const auto& entry : manifest) {
        ASSERT_TRUE(tree.count(entry.path)) << entry.path;
        const auto& found = tree.at(entry.path);
        EXPECT_EQ(found.mode, entry.mode) << entry.path;
        EXPECT_EQ(found.uid, entry.uid) << entry.path;
        EXPECT_EQ(found.gid, entry.gid) << entry.path;
        // The directory listing shows neither device numbers nor link targets, so these types need
        // a stat. They are collected first so that one debugfs run answers for all of them.
        if (entry.type == 'c' || entry.type == 'b' || entry.type == 'l')
            special.push_back(entry.path);
    }
    const auto stats = StatEach(image, special, dir.Path());
    for (const auto& entry : manifest) {
        std::string expected;
        if (entry.type == 'c' || entry.type == 'b')
            expected = "Device major/minor number: " + DeviceNumbers(entry.arguments);
        else if (entry.type == 'l')
            expected = "Fast link dest: \"" + entry.arguments.at(0) + "\"";
        else
            continue;
        EXPECT_NE(stats.at(entry.path).find(expected), std::string::npos) << entry.path << "\n"
                                                                          << stats.at(entry.path);
    }
}

TEST_P(RootTreeTest, FilesHoldTheirSourcesAndTheLanguagesMenuBuild) {
    const auto image = ImagePath(GetParam());
    const fixtures::TestDirectory dir;
    for (const auto& entry : ReadManifest()) {
        if (entry.type != 'f' && entry.type != 'm')
            continue;
        const std::filesystem::path dumped = dir.File("dumped");
        // The same name serves every entry. Without the removal, a dump that wrote nothing would
        // leave the previous entry's bytes to be compared.
        std::filesystem::remove(dumped);
        Debugfs(image, "dump " + entry.path + " " + dumped.string());
        // substr(1) drops the leading slash, because joining an absolute path with / would discard
        // RootFilesDir().
        const auto source =
            entry.type == 'm' ? MenuPath(GetParam()) : RootFilesDir() / entry.path.substr(1);
        EXPECT_EQ(fixtures::ReadFile(dumped), fixtures::ReadFile(source)) << entry.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, RootTreeTest, testing::Values("en", "ja"),
                         [](const auto& variant) { return std::string(variant.param); });

TEST(RootTrees, LanguagesDifferOnlyInTheMenuProgram) {
    auto english = ReadTree(ImagePath("en"));
    auto japanese = ReadTree(ImagePath("ja"));
    ASSERT_TRUE(english.count("/bin/menu") && japanese.count("/bin/menu"));
    EXPECT_EQ(english.at("/bin/menu").size,
              std::to_string(fixtures::ReadFile(MenuPath("en")).size()));
    EXPECT_EQ(japanese.at("/bin/menu").size,
              std::to_string(fixtures::ReadFile(MenuPath("ja")).size()));
    EXPECT_NE(fixtures::ReadFile(MenuPath("en")), fixtures::ReadFile(MenuPath("ja")));

    // The menu's size may differ and has been checked against each build above. Once it is
    // cleared, everything else has to match, including the menu's inode, mode and owners.
    english.at("/bin/menu").size.clear();
    japanese.at("/bin/menu").size.clear();
    EXPECT_EQ(english, japanese);
}

} // namespace
