// The tool run: the real tool, run through the system's own command processor, reached by paths
// that hold blanks and that processor's metacharacters as one word each, and every way the run
// can end.
#include "layout/disk_map.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/player_disk.h"
#include "tests/fixtures/system_traits.h"
#include "tests/fixtures/test_directory.h"
#include "work/new_firmware_check.h"
#include "work/tool_run.h"
#include "work/tool_script.h"
#include "work/work_files.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

namespace fs = std::filesystem;

std::string Text(const fixtures::Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

class ToolRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(temporary);
        ASSERT_TRUE(NameWorkFiles(files));
    }
    void TearDown() override { RemoveWorkFiles(files); }

    fixtures::TestDirectory root;
    std::string temporary = root.File(fixtures::AwkwardDirectoryName);
    fixtures::ScopedVariable tmpdir{fixtures::TemporaryDirectoryVariable, temporary};
    WorkFiles files;
};

TEST_F(ToolRunTest, BuildsTheNewFirmwareThroughPathsFullOfMetacharacters) {
    // Built beside, where the fixture's own command line needs no care with metacharacters.
    const std::string firmware = root.File("firmware");
    ASSERT_TRUE(fixtures::BuildFirmware(firmware));
    fixtures::WriteFile(files.FirmwareDumpPath, fixtures::ReadFile(firmware));
    int polls = 0;
    const ToolRunOutcome outcome = RunFirmwareTool(files, [&] { ++polls; });

    EXPECT_EQ(outcome.end, ToolRunEnd::Exited);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_GT(polls, 0);
    EXPECT_EQ(Text(fixtures::ReadFile(files.ScriptPath)), ToolScriptText(files).value_or("-"));
    EXPECT_EQ(CheckNewFirmware(files.NewFirmwarePath), NewFirmwareCheck::Good);
    EXPECT_GT(fixtures::SizeOf(files.AppleImagePath), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root.Path())) {
        EXPECT_NE(entry.path().filename(), "INJECTED") << entry.path();
    }
    EXPECT_FALSE(fs::exists("INJECTED"));
}

TEST_F(ToolRunTest, ReportsAToolThatFails) {
    fixtures::WriteFile(files.FirmwareDumpPath, fixtures::PatternBytes(FirmwareDumpSize, 7));
    const ToolRunOutcome outcome = RunFirmwareTool(files, {});
    EXPECT_EQ(outcome.end, ToolRunEnd::Exited);
    EXPECT_NE(outcome.code, 0);
    EXPECT_NE(CheckNewFirmware(files.NewFirmwarePath), NewFirmwareCheck::Good);
}

TEST_F(ToolRunTest, StartsNothingWhenAPayloadOrTheScriptCannotBeWritten) {
    const std::string missing = root.File("missing/file");
    struct Case {
        const char* name;
        std::string WorkFiles::*path;
        ToolRunEnd expected;
    };
    const Case cases[] = {
        {"tool", &WorkFiles::ToolPath, ToolRunEnd::PayloadNotWritten},
        {"kernel", &WorkFiles::KernelPath, ToolRunEnd::PayloadNotWritten},
        {"loader", &WorkFiles::LoaderPath, ToolRunEnd::PayloadNotWritten},
        {"script", &WorkFiles::ScriptPath, ToolRunEnd::ScriptNotWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFiles broken = files;
        broken.*c.path = missing;
        int polls = 0;
        EXPECT_EQ(RunFirmwareTool(broken, [&] { ++polls; }).end, c.expected);
        EXPECT_EQ(polls, 0);
        EXPECT_EQ(fixtures::SizeOf(files.NewFirmwarePath), 0);
    }
}

} // namespace
} // namespace sorvex
