// Work file naming and removal in a private directory under the test's own temporary directory,
// on each system with its own suffixes.
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/system_traits.h"
#include "tests/fixtures/test_directory.h"
#include "work/work_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no specified order, so the names are sorted to let tests compare them
// with a literal list. Subdirectories are named but not entered.
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Points the temporary directory at a fresh root, so whatever naming makes or removal leaves can
// be counted there. root must be declared before tmpdir, which is initialised from its path.
class WorkFilesTest : public ::testing::Test {
  protected:
    fixtures::TestDirectory root;
    fixtures::ScopedVariable tmpdir{fixtures::TemporaryDirectoryVariable, root.Path()};
};

// Ten entries are expected: the seven files listed below, the two bare names behind the tool and
// the script, and the tool itself. The runtime, the messages and the script have paths but no
// files yet.
TEST_F(WorkFilesTest, NamesNineUniqueFilesAndTheToolInAPrivateDirectory) {
    WorkFiles files;
    ASSERT_TRUE(NameWorkFiles(files));
    // Directory ends with a separator, as the plain concatenations below need, so parent_path()
    // here only strips it; the next call goes up a level.
    const fs::path directory = fs::path(files.Directory).parent_path();
    EXPECT_TRUE(fs::equivalent(directory.parent_path(), root.Path()));
    EXPECT_EQ(fs::status(directory).permissions(), fixtures::OwnerOnlyPermissions);

    const std::vector<const std::string*> unique{&files.KernelPath,     &files.LoaderPath,
                                                 &files.BootSectorPath, &files.AppleImagePath,
                                                 &files.SectorZeroPath, &files.FirmwareDumpPath,
                                                 &files.NewFirmwarePath};
    for (const std::string* path : unique) {
        EXPECT_EQ(fs::path(*path).parent_path(), directory) << *path;
        EXPECT_TRUE(fs::path(*path).filename().string().starts_with("tmp")) << *path;
        EXPECT_EQ(fixtures::SizeOf(*path), 0);
    }
    EXPECT_EQ(files.RuntimePath, files.Directory + "cygwin1.dll");
    EXPECT_FALSE(fs::exists(files.RuntimePath));
    // The tool's messages are named beside them and made only when the tool starts.
    EXPECT_EQ(files.ToolMessagesPath, files.Directory + "tool-messages.txt");
    EXPECT_FALSE(fs::exists(files.ToolMessagesPath));
    // The suffixes are asserted first because the bare names below are cut by suffix length: a
    // 20-character path with a 4-character suffix keeps its first 16.
    ASSERT_TRUE(files.ToolPath.ends_with(ToolSuffix));
    ASSERT_TRUE(files.ScriptPath.ends_with(ScriptSuffix));
    const std::string toolUnique =
        files.ToolPath.substr(0, files.ToolPath.size() - std::strlen(ToolSuffix));
    const std::string scriptUnique =
        files.ScriptPath.substr(0, files.ScriptPath.size() - std::strlen(ScriptSuffix));
    EXPECT_EQ(fixtures::SizeOf(toolUnique), 0);
    EXPECT_EQ(fixtures::SizeOf(scriptUnique), 0);
    EXPECT_EQ(fs::status(files.ToolPath).permissions(), fixtures::OwnerOnlyPermissions);
    EXPECT_FALSE(fs::exists(files.ScriptPath));
    // Nine unique names and the tool, nothing else.
    EXPECT_EQ(Entries(files.Directory).size(), 10u);
    // Removal has to succeed even though some of the named files were never made.
    EXPECT_TRUE(RemoveWorkFiles(files));
}

// Fills the files as a finished run would, then expects the directory gone too. That also requires
// the empty bare names of the tool and the script to be deleted, though nothing here writes to
// them.
TEST_F(WorkFilesTest, RemovalLeavesNothingOfTheRun) {
    WorkFiles files;
    ASSERT_TRUE(NameWorkFiles(files));
    // Removal clears the paths in files, so the directory is copied beforehand to be looked up
    // afterwards.
    const std::string directory = files.Directory;
    for (const std::string* path :
         {&files.ToolPath, &files.KernelPath, &files.LoaderPath, &files.BootSectorPath,
          &files.AppleImagePath, &files.SectorZeroPath, &files.FirmwareDumpPath,
          &files.NewFirmwarePath, &files.ScriptPath, &files.ToolMessagesPath}) {
        fixtures::WriteFile(*path, fixtures::PatternBytes(1000, 1));
    }
    EXPECT_TRUE(RemoveWorkFiles(files));
    EXPECT_FALSE(fs::exists(directory));
    EXPECT_TRUE(Entries(root.Path()).empty());
    EXPECT_TRUE(files.ToolPath.empty() && files.ToolMessagesPath.empty() &&
                files.Directory.empty());
    EXPECT_TRUE(RemoveWorkFiles(files)) << "a second removal has nothing left to do";
}

// Removal goes by what the run made, not by what lies in the directory. A WorkFiles that was never
// named counts as removed and touches nothing.
TEST_F(WorkFilesTest, RemovalNeverDeletesWhatTheRunDidNotMake) {
    fixtures::WriteFile(root.File("cygwin1.dll"), fixtures::Bytes(10, 1));
    WorkFiles never;
    EXPECT_TRUE(RemoveWorkFiles(never));
    EXPECT_EQ(Entries(root.Path()), std::vector<std::string>{"cygwin1.dll"});

    WorkFiles files;
    ASSERT_TRUE(NameWorkFiles(files));
    const std::string directory = files.Directory;
    // RuntimePath is one of the run's own names, yet the file there was put in place by the test,
    // so it must survive like the stranger.
    fixtures::WriteFile(files.RuntimePath, fixtures::Bytes(10, 2));
    fixtures::WriteFile(directory + "stranger", fixtures::Bytes(10, 3));
    EXPECT_FALSE(RemoveWorkFiles(files)) << "the directory stays while it holds others' files";
    // A false result does not mean that nothing was deleted: the run's own files are gone and just
    // the two foreign ones remain.
    EXPECT_EQ(Entries(directory), (std::vector<std::string>{"cygwin1.dll", "stranger"}));
    EXPECT_TRUE(fs::exists(root.File("cygwin1.dll")));
}

TEST_F(WorkFilesTest, NamingFailsWithNothingLeftWhereNoDirectoryCanBeMade) {
    // Overrides the fixture's variable for this test with a path whose directory does not exist.
    // The empty root at the end shows that naming neither created it nor fell back to root.
    fixtures::ScopedVariable missing(fixtures::TemporaryDirectoryVariable, root.File("missing"));
    WorkFiles files;
    EXPECT_FALSE(NameWorkFiles(files));
    EXPECT_TRUE(files.Directory.empty());
    EXPECT_TRUE(Entries(root.Path()).empty());
}

} // namespace
} // namespace sorvex
