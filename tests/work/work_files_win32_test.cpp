// Work file naming and removal on Windows, run under Wine: a new directory in the temporary
// directory that TMP names, GetTempFileNameA's names in it, ".exe" and ".bat" for the tool and
// the script.
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/test_directory.h"
#include "work/work_files.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

namespace fs = std::filesystem;

// Sorted because the order of iteration is unspecified and the removal test compares the result
// with a literal list.
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// root is declared first because TMP is set from its path.
class WorkFilesTest : public ::testing::Test {
  protected:
    fixtures::TestDirectory root;
    fixtures::ScopedVariable tmp{"TMP", root.Path()};
};

// The ten entries are seven listed files, the bare names of the tool and the script, and the tool
// with its suffix.
TEST_F(WorkFilesTest, NamesNineUniqueFilesAndTheToolInANewDirectory) {
    WorkFiles files;
    ASSERT_TRUE(NameWorkFiles(files));
    // Directory ends with a separator: the first parent_path() strips it and the second reaches
    // the directory that should be root. equivalent() compares the directories themselves, so
    // their spelling may differ.
    EXPECT_TRUE(fs::equivalent(fs::path(files.Directory).parent_path().parent_path(), root.Path()));
    for (const std::string* path :
         {&files.KernelPath, &files.LoaderPath, &files.BootSectorPath, &files.AppleImagePath,
          &files.SectorZeroPath, &files.FirmwareDumpPath, &files.NewFirmwarePath}) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(path->rfind(files.Directory, 0), 0u) << *path;
        EXPECT_TRUE(fs::path(*path).filename().string().starts_with("tmp")) << *path;
        EXPECT_EQ(fixtures::SizeOf(*path), 0);
    }
    EXPECT_EQ(files.RuntimePath, files.Directory + "cygwin1.dll");
    ASSERT_TRUE(files.ToolPath.ends_with(".exe"));
    ASSERT_TRUE(files.ScriptPath.ends_with(".bat"));
    // The 4 is the length of ".exe" and of ".bat". Both bare names exist as empty files, but with
    // its suffix only the tool does.
    EXPECT_EQ(fixtures::SizeOf(files.ToolPath.substr(0, files.ToolPath.size() - 4)), 0);
    EXPECT_EQ(fixtures::SizeOf(files.ScriptPath.substr(0, files.ScriptPath.size() - 4)), 0);
    EXPECT_EQ(fixtures::SizeOf(files.ToolPath), 0);
    EXPECT_FALSE(fs::exists(files.ScriptPath));
    EXPECT_EQ(Entries(files.Directory).size(), 10u);
    EXPECT_TRUE(RemoveWorkFiles(files));
}

TEST_F(WorkFilesTest, RemovalLeavesNothingOfTheRunAndNothingElseIsTouched) {
    // This file shares the runtime's name but lies one level above the run's directory, so removal
    // must leave it alone.
    fixtures::WriteFile(root.File("cygwin1.dll"), fixtures::Bytes(10, 1));
    WorkFiles files;
    ASSERT_TRUE(NameWorkFiles(files));
    // The messages file and the runtime are not written, so removal also has to cope with paths
    // that have no file.
    for (const std::string* path :
         {&files.ToolPath, &files.KernelPath, &files.LoaderPath, &files.BootSectorPath,
          &files.AppleImagePath, &files.SectorZeroPath, &files.FirmwareDumpPath,
          &files.NewFirmwarePath, &files.ScriptPath}) {
        fixtures::WriteFile(*path, fixtures::PatternBytes(1000, 1));
    }
    // The path is saved before removal, so that the check below does not depend on what removal
    // leaves in files.
    const std::string directory = files.Directory;
    EXPECT_TRUE(RemoveWorkFiles(files));
    EXPECT_FALSE(fs::exists(directory));
    EXPECT_EQ(Entries(root.Path()), std::vector<std::string>{"cygwin1.dll"});
}

} // namespace
} // namespace sorvex
