// A simulated player for restores of backups that a test makes or forges, with a work-file folder
// of its own (TMPDIR), and what every refused restore must show: its cause and step, the rule in
// its words, nothing written (the disk byte for byte as it was) and no work file left.
#pragma once

#include "install/backup_match.h"
#include "install/install_step.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/test_directory.h"
#include "tests/install/backup_test_player.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace sorvex {

// What a listing passed over, by file name, in the order it gives them.
inline std::vector<std::pair<std::string, BackupProblem>>
PassedOverByName(const KeptBackupList& list) {
    std::vector<std::pair<std::string, BackupProblem>> named;
    for (const PassedOverBackup& passed : list.PassedOver) {
        named.emplace_back(std::filesystem::path(passed.Path).filename().string(), passed.Problem);
    }
    return named;
}

struct RestoreTarget {
    fixtures::TestDirectory directory;
    std::string temporary = Made(directory.File("tmp"));
    fixtures::ScopedVariable tmpdir{"TMPDIR", temporary};
    BackupTestPlayer player{directory};

    // A backup file under the test's directory with the bytes.
    std::string BackupFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string path = directory.File(name);
        fixtures::WriteFile(path, bytes);
        return path;
    }

    void ExpectRefused(const InstallResult& result, FailureCause cause, InstallStep step,
                       const std::string& says) const {
        EXPECT_FALSE(result.Succeeded);
        EXPECT_EQ(result.Failure.Cause, cause) << Why(result);
        EXPECT_EQ(result.Failure.Step, step) << Why(result);
        EXPECT_NE(result.Failure.Detail.find(says), std::string::npos) << Why(result);
        EXPECT_FALSE(result.Failure.PlayerWritten);
        EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original()) << "the disk changed";
        EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a work file was left";
    }

  private:
    static std::string Made(const std::string& path) {
        std::filesystem::create_directories(path);
        return path;
    }
};

} // namespace sorvex
