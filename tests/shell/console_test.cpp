// sorvex-install as delivered, run as a user runs it: its options, no player, an answer other
// than "yes", and a whole install with plain progress lines into a pipe.
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/player_test_disk.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace sorvex {
namespace {

using fixtures::Quoted;

struct Outcome {
    int status;
    std::string output; // standard output and standard error together
};

Outcome RunInstaller(const std::string& arguments, const std::string& input = "",
                     const std::string& installer = DELIVERED_INSTALLER) {
    const std::string command =
        "printf %s " + Quoted(input) + " | " + Quoted(installer) + " " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    Outcome outcome{-1, ""};
    std::array<char, 4096> buffer{};
    while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        outcome.output.append(buffer.data(), count);
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Console, AnswersItsOptions) {
    struct Case {
        const char* arguments;
        int status;
        const char* shows;
    };
    for (const Case& c : {Case{"--help", 0, "Usage: sorvex-install [--yes]"},
                          Case{"--version", 0, "sorvex-install 0."},
                          Case{"--force", 1, "unknown option '--force'"}}) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = RunInstaller(c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_TRUE(Contains(outcome.output, c.shows)) << outcome.output;
    }
}

TEST(Console, SaysSoWhenNoPlayerIsAttached) {
    fixtures::TestDirectory empty;
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", empty.Path());
    const Outcome outcome = RunInstaller("--yes");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.output, "iPod is not found")) << outcome.output;
}

TEST(Console, WritesNothingWithoutAYes) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    fixtures::ScopedVariable tmpdir("TMPDIR", directory.Path());
    for (const char* answer : {"no\n", "YES\n", ""}) {
        SCOPED_TRACE(answer);
        const Outcome outcome = RunInstaller("", answer);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Contains(outcome.output, player.Image())) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, "Type \"yes\" to install")) << outcome.output;
        EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
    }
}

TEST(Console, InstallsWithPlainLinesIntoAPipe) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    fixtures::TestDirectory temporary;
    fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
    // A copy of its own: the root-image copy holds the installer's file exclusively.
    const std::string installer = directory.File("sorvex-install");
    std::filesystem::copy_file(DELIVERED_INSTALLER, installer);
    const Outcome outcome = RunInstaller("", "yes\n", installer);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    for (const char* line : {"Saving the firmware area\n", "Writing the root filesystem\n",
                             "The installation completed successfully\n"}) {
        EXPECT_TRUE(Contains(outcome.output, line)) << line;
    }
    EXPECT_FALSE(Contains(outcome.output, "\r"));
    EXPECT_NE(fixtures::ReadFile(player.Image()), player.Original());
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
}

TEST(Console, ReportsAFailureWithItsReason) {
    fixtures::TestDirectory directory;
    fixtures::PlayerDiskSpec spec;
    spec.musicFirstSector = 70000;
    fixtures::PlayerTestDisk player{directory, spec};
    const Outcome outcome = RunInstaller("--yes");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.output, "Failed In Installation: The player's partition table "
                                         "does not fit the new layout"))
        << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "Nothing was written to the player.")) << outcome.output;
    EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
}

} // namespace
} // namespace sorvex
