// sorvex-install as delivered, run as a user runs it: its options and wrong command lines, no
// player, a player in use, an answer other than "yes", a whole install with plain progress lines
// into a pipe, a failure with its reason and advice, a failure after the first write with the
// command that puts the player back, its exit statuses, and Ctrl-C before and during the writes.
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/environment.h"
#include "tests/fixtures/loop_disk.h"
#include "tests/fixtures/mac_formatted_disk.h"
#include "tests/fixtures/player_test_disk.h"
#include "tests/fixtures/watched_program.h"
#include "tests/shell/console_run.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace sorvex {
namespace {

using fixtures::Bytes;
using fixtures::Quoted;

// Every write at or past `byte`, to any file, fails as a full disk's would (EFBIG), in the
// installer and whatever it starts: a player whose disk gives out part way through.
std::string WritesFailFrom(std::int64_t byte) {
    return "trap '' XFSZ; ulimit -f " + std::to_string(byte / 512) + "; ";
}

// Past the staged copy of the new firmware, the first write of an install, and before the end of
// the root filesystem, its last but one: an install cut there has written to the player.
constexpr std::int64_t CutWithinTheRootImage = 16 * 1024 * 1024;

// With a player attached, a wrong command line is refused before anything is looked at; the
// player's backups and what it holds stay as they are.
TEST(Console, AnswersItsOptionsAndRefusesAWrongCommandLine) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    struct Case {
        const char* arguments;
        int status;
        const char* shows;
    };
    const Case cases[] = {
        {"--help", 0, "Usage: sorvex-install [--yes]"},
        {"--help", 0, "  3  it failed after writing to the player began"},
        {"--version", 0, "sorvex-install 0."},
        {"--force", 2, "sorvex-install: unknown option '--force'"},
        {"--yes drive0.img", 2, "sorvex-install: unknown option 'drive0.img'"},
        {"--drive", 2, "sorvex-install: --drive needs the path of a player"},
        {"--drive --yes", 2, "sorvex-install: --drive needs the path of a player"},
        {"--drive ''", 2, "sorvex-install: --drive needs the path of a player"},
        {"--drive /dev/sdb --drive /dev/sdc", 2,
         "sorvex-install: --drive is given twice, with different paths"},
        {"--restore --list-backups", 2,
         "sorvex-install: --restore and --list-backups cannot be used together"},
        {"--list-backups --restore b.sorvex-backup", 2,
         "sorvex-install: --restore and --list-backups cannot be used together"},
        {"--restore a.sorvex-backup --restore b.sorvex-backup", 2,
         "sorvex-install: --restore is given twice, with different backups"},
        {"--info --restore", 2, "sorvex-install: --info and --restore cannot be used together"},
        {"--list-backups --info", 2,
         "sorvex-install: --info and --list-backups cannot be used together"},
        {"--wait --list-backups", 2,
         "sorvex-install: --wait and --list-backups cannot be used together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = RunInstaller(c.arguments, "yes\n");
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_TRUE(Contains(outcome.output, c.shows)) << outcome.output;
        if (c.status == 2) {
            EXPECT_TRUE(Contains(outcome.output, "Usage: sorvex-install")) << outcome.output;
            EXPECT_FALSE(Contains(outcome.output, "Found the player")) << outcome.output;
        }
        EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
        EXPECT_FALSE(std::filesystem::exists(directory.File("backups")));
    }
}

TEST(Console, SaysSoWhenNoPlayerIsAttached) {
    fixtures::TestDirectory empty;
    fixtures::ScopedVariable drives("SORVEX_DRIVE_DIR", empty.Path());
    for (const char* arguments : {"--yes", "--info"}) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = RunInstaller(arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Contains(outcome.output, "iPod is not found")) << outcome.output;
    }
}

constexpr char Waiting[] = "Waiting for an iPod to be attached (Ctrl-C to stop)\n";

// With --wait and no player, the program says so, waits, and once a player is put into the drive
// directory goes on with it as if it had been there: the install, or the report of --info.
TEST(Console, WaitsForAPlayerToBeAttachedAndGoesOnWithIt) {
    struct Case {
        const char* option;
        const char* shows;
        bool writes;
    };
    for (const Case& c : {Case{"--yes", "The installation completed successfully\n", true},
                          Case{"--info", "Firmware: the player's own\n", false}}) {
        SCOPED_TRACE(c.option);
        fixtures::TestDirectory directory;
        fixtures::PlayerTestDisk player{directory};
        fixtures::TestDirectory drives;
        fixtures::ScopedVariable driveDirectory("SORVEX_DRIVE_DIR", drives.Path());
        const std::string attached = drives.File("drive0.img");
        const fixtures::WatchedRun run =
            fixtures::RunWatched({DELIVERED_INSTALLER, "--wait", c.option},
                                 {.text = Waiting, .action = [&] {
                                      std::filesystem::rename(player.Image(), attached);
                                  }});
        EXPECT_EQ(run.status, 0) << run.output;
        const std::size_t notFound = run.output.find("iPod is not found");
        const std::size_t waiting = run.output.find(Waiting);
        EXPECT_LT(notFound, waiting) << run.output;
        EXPECT_EQ(run.output.find(Waiting, waiting + 1), std::string::npos) << run.output;
        EXPECT_LT(waiting, run.output.find(c.shows)) << run.output;
        EXPECT_EQ(fixtures::ReadFile(attached) != player.Original(), c.writes);
    }
}

// Ctrl-C while it waits ends the program by the signal, with nothing made or written.
TEST(Console, AnInterruptWhileWaitingEndsIt) {
    fixtures::TestDirectory drives;
    fixtures::ScopedVariable driveDirectory("SORVEX_DRIVE_DIR", drives.Path());
    fixtures::TestDirectory temporary;
    fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
    const fixtures::WatchedRun run = fixtures::RunWatched({DELIVERED_INSTALLER, "--wait", "--yes"},
                                                          {.text = Waiting, .signal = SIGINT});
    EXPECT_EQ(run.exitSignal, SIGINT) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(drives.Path()));
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
}

TEST(Console, NamesAPlayerThatAMacFormattedAndWritesNothing) {
    fixtures::TestDirectory drives;
    const fixtures::Bytes disk = fixtures::MacFormattedDisk(true);
    fixtures::WriteFile(drives.File("drive0.img"), disk);
    fixtures::ScopedVariable directory("SORVEX_DRIVE_DIR", drives.Path());
    for (const char* arguments : {"--yes", "--info", "--restore --yes"}) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = RunInstaller(arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Contains(outcome.output, "The player (" + drives.File("drive0.img") +
                                                 ") is formatted for a Mac: restore it in its "
                                                 "Windows format first"))
            << outcome.output;
        EXPECT_EQ(fixtures::ReadFile(drives.File("drive0.img")), disk);
    }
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
    const Outcome outcome = RunInstaller("", "yes\n");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    for (const char* line : {"Saving the firmware area\n", "Writing the root filesystem\n",
                             "The installation completed successfully\n"}) {
        EXPECT_TRUE(Contains(outcome.output, line)) << line;
    }
    EXPECT_FALSE(Contains(outcome.output, "\r"));
    EXPECT_NE(fixtures::ReadFile(player.Image()), player.Original());
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
}

TEST(Console, SaysThePlayerIsInUseInsteadOfAsking) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const int other = open(player.Image().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    const Outcome outcome = RunInstaller("", "yes\n");
    close(other);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.output,
                         "The player is in use: another program has " + player.Image() + " open"))
        << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "Unmount or eject")) << outcome.output;
    EXPECT_FALSE(Contains(outcome.output, "Type \"yes\"")) << outcome.output;
    EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
}

// The installer started with --yes; once a line holding `cue` has come, the signal is sent
// `times` times.
fixtures::WatchedRun InterruptAt(const std::string& cue, int signal, int times) {
    return fixtures::RunWatched({DELIVERED_INSTALLER, "--yes"}, {cue, signal, times});
}

// Before the first write an interrupt stops the install cleanly at the next step: nothing written,
// no work file left, and the program ends the way the signal asked.
TEST(Console, AnInterruptBeforeTheWritesStopsCleanly) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fixtures::TestDirectory directory;
        fixtures::PlayerTestDisk player{directory};
        fixtures::TestDirectory temporary;
        fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
        const fixtures::WatchedRun run =
            InterruptAt("Checking the root filesystem images", signal, 1);
        EXPECT_EQ(run.exitSignal, signal) << run.output;
        EXPECT_TRUE(Contains(run.output, "The installation was stopped before anything was "
                                         "written to the player"))
            << run.output;
        EXPECT_TRUE(Contains(run.output, "Its work files have been removed.")) << run.output;
        EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
        EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
    }
}

// From the first write to the last an interrupt is held: the install completes, a second Ctrl-C is
// told why it cannot stop now, and only then does the program end as asked.
TEST(Console, AnInterruptDuringTheWritesIsHeldUntilTheEnd) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    fixtures::TestDirectory temporary;
    fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
    const fixtures::WatchedRun run = InterruptAt("Every check passed; writing to", SIGINT, 2);
    EXPECT_EQ(run.exitSignal, SIGINT) << run.output;
    EXPECT_TRUE(Contains(run.output, "The installation cannot be stopped now")) << run.output;
    EXPECT_TRUE(Contains(run.output, "The installation completed successfully\n")) << run.output;
    EXPECT_NE(fixtures::ReadFile(player.Image()), player.Original());
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
}

// An installer file damaged after it was built: whatever of it an install would carry onto the
// player differs from what the build recorded, and the install is refused before any write.
TEST(Console, RefusesADamagedInstallerFile) {
    const Bytes delivered = fixtures::ReadFile(DELIVERED_INSTALLER);
    const auto offsetOf = [&delivered](const std::string& file) {
        const Bytes payload = fixtures::ReadFile(file);
        const auto found =
            std::search(delivered.begin(), delivered.end(), payload.begin(), payload.begin() + 256);
        EXPECT_NE(found, delivered.end()) << file;
        return static_cast<std::int64_t>(found - delivered.begin());
    };
    const std::int64_t englishStart = static_cast<std::int64_t>(delivered.size()) - 2 * 32901120;
    struct Case {
        const char* name;
        std::int64_t position;
        std::int64_t length;
        const char* payload;
    };
    const Case cases[] = {
        {"a flipped byte in the kernel", offsetOf(KERNEL_IMAGE) + 1000, 1, "the Linux kernel"},
        {"a flipped byte in the tool", offsetOf(BOOTMERGE) + 5000, 1, "the firmware tool"},
        {"a flipped byte in the English root image", englishStart + 5 * 1024 + 7, 1,
         "the English root filesystem"},
        {"a root image zeroed after 4 KiB", englishStart + 4096, 32901120 - 4096,
         "the English root filesystem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TestDirectory directory;
        fixtures::PlayerTestDisk player{directory};
        fixtures::TestDirectory temporary;
        fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
        Bytes damaged = delivered;
        for (std::int64_t at = c.position; at < c.position + c.length; ++at) {
            damaged[static_cast<std::size_t>(at)] =
                c.length == 1 ? damaged[static_cast<std::size_t>(at)] ^ 0x20 : 0;
        }
        const std::string installer = directory.File("sorvex-install");
        fixtures::WriteFile(installer, damaged);
        std::filesystem::permissions(installer, std::filesystem::perms::owner_all);
        const Outcome outcome = RunInstaller("--yes", "", installer);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Contains(outcome.output, std::string("The installer file is damaged (") +
                                                 c.payload + " differs from what was built)"))
            << outcome.output;
        EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
        EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
    }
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
    EXPECT_TRUE(Contains(outcome.output, "the installer cannot be used on it")) << outcome.output;
    EXPECT_EQ(fixtures::ReadFile(player.Image()), player.Original());
}

// A failure once the player has been written ends with 3 and names the backup that puts it back,
// with the command that does, on a line of its own; a restore cut so says it in its own words and
// names the backup it was putting back, and run again as it says, it gives the original disk back.
TEST(Console, AFailureAfterTheFirstWriteEndsWithThreeAndNamesTheBackup) {
    struct Case {
        const char* name;
        bool installedFirst;
        const char* arguments;
        const char* reason;
        const char* advice;
        // What follows the advice, with the backup's path.
        std::function<std::string(const std::string& kept)> backupLines;
    };
    const Case cases[] = {
        {"an install", false, "--yes",
         "Failed In Installation: Writing the root filesystem to the player failed (at byte ",
         "Reconnect the player and run sorvex-install again, or put it back as it was with "
         "sorvex-install --restore;",
         [](const std::string& kept) {
             return "The backup of everything the install changes is at " + kept +
                    ". To put the player back as it was:\n  sorvex-install --restore " +
                    Quoted(kept) + "\n";
         }},
        {"a restore", true, "--restore --yes",
         "Failed In Restore: Writing the backup to the player failed (at byte ",
         "Reconnect the player and run the restore again;",
         [](const std::string& kept) {
             return "The backup is still kept at " + kept +
                    ". To put the player back as it was, run the restore again:\n"
                    "  sorvex-install --restore " +
                    Quoted(kept) + "\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TestDirectory directory;
        fixtures::PlayerTestDisk player{directory};
        if (c.installedFirst) {
            ASSERT_EQ(RunInstaller("--yes").status, 0);
        }
        const Bytes before = fixtures::ReadFile(player.Image());
        const Outcome cut = RunInstaller(c.arguments, "", DELIVERED_INSTALLER,
                                         WritesFailFrom(CutWithinTheRootImage));
        EXPECT_EQ(cut.status, 3) << cut.output;
        EXPECT_NE(fixtures::ReadFile(player.Image()), before);
        const std::string kept =
            std::filesystem::directory_iterator(directory.File("backups"))->path().string();
        for (const std::string& part :
             {std::string(c.reason), std::string("The player had already been partly written.\n"),
              std::string(c.advice), c.backupLines(kept)}) {
            EXPECT_TRUE(Contains(cut.output, part)) << part << "\nin:\n" << cut.output;
        }

        const Outcome again = RunInstaller("--restore " + Quoted(kept) + " --yes");
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
    }
}

// The command that puts the player back is pasted into the shell as printed, from a backups'
// folder whose name holds a command substitution, backquotes, a single quote and blanks: the
// restore runs with exactly that backup, and nothing else runs.
TEST(Console, ThePrintedRestoreCommandRunsNothingElse) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const std::string backups =
        directory.File("it's kept $(touch substituted) `touch backquoted` here");
    fixtures::ScopedVariable backupDirectory("SORVEX_BACKUP_DIR", backups);
    const Outcome cut =
        RunInstaller("--yes", "", DELIVERED_INSTALLER, WritesFailFrom(CutWithinTheRootImage));
    ASSERT_EQ(cut.status, 3) << cut.output;
    const std::string prompt = "  sorvex-install --restore ";
    const std::size_t at = cut.output.find(prompt);
    ASSERT_NE(at, std::string::npos) << cut.output;
    const std::string line = cut.output.substr(at, cut.output.find('\n', at) - at);

    // Pasted into a shell in a folder of its own, where sorvex-install is the one on the path.
    const std::string pasted = directory.File("pasted");
    std::filesystem::create_directories(pasted + "/bin");
    std::filesystem::create_symlink(DELIVERED_INSTALLER, pasted + "/bin/sorvex-install");
    std::ofstream(pasted + "/line.sh") << line << "\n";
    const Outcome restored = RunInstaller(
        "line.sh", "yes\n", "/bin/sh",
        "cd " + Quoted(pasted) + " && PATH=" + Quoted(pasted + "/bin") + ":\"$PATH\" && ");
    EXPECT_EQ(restored.status, 0) << line << "\n" << restored.output;
    const std::string kept = std::filesystem::directory_iterator(backups)->path().string();
    EXPECT_TRUE(Contains(restored.output, "The player is back as the backup " + kept + " holds it"))
        << restored.output;
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(pasted)) {
        made.push_back(entry.path().filename().string());
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"bin", "line.sh"}));
    for (const char* name : {"substituted", "backquoted"}) {
        EXPECT_FALSE(std::filesystem::exists(directory.File(name))) << name;
    }
}

// The backups' folder as --list-backups finds it: not there yet, which is no failure, or there
// but no folder it can list, which it says with the system's reason.
TEST(Console, ListsTheBackupsOrSaysWhyTheirFolderCannotBeUsed) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> make;
        int status;
        // What is said, before and after the folder's path ({folder} in it stands for the path).
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"not made yet", [](const std::string&) {}, 0, "No backups in ", "\n"},
        {"a file", [](const std::string& folder) { std::ofstream(folder) << "kept\n"; }, 1,
         "The backups' folder ", " is a file, not a folder\n"},
        {"a link to nothing",
         [](const std::string& folder) {
             std::filesystem::create_symlink(folder + "-gone", folder);
         },
         1, "The backups' folder ", " is a link to {folder}-gone, which does not exist\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TestDirectory directory;
        const std::string folder = directory.File("backups");
        fixtures::ScopedVariable backups("SORVEX_BACKUP_DIR", folder);
        c.make(folder);
        const Outcome outcome = RunInstaller("--list-backups");
        EXPECT_EQ(outcome.status, c.status);
        std::string after = c.after;
        if (const std::size_t at = after.find("{folder}"); at != std::string::npos) {
            after.replace(at, 8, folder);
        }
        EXPECT_TRUE(Contains(outcome.output, c.before + folder + after)) << outcome.output;
    }
}

// The backup an install keeps is named, listed, refused when damaged, and puts the player back.}

TEST(Console, NamesListsAndRestoresTheBackup) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const Outcome installed = RunInstaller("--yes");
    ASSERT_EQ(installed.status, 0) << installed.output;
    const auto kept = std::filesystem::directory_iterator(directory.File("backups"))->path();
    EXPECT_TRUE(Contains(installed.output, "The backup of everything the install changes is at " +
                                               kept.string() + ". To put the player back"))
        << installed.output;

    const Outcome listed = RunInstaller("--list-backups");
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(Contains(listed.output, "  " + kept.string() +
                                            "  (a 96.0 MiB player; its own "
                                            "firmware)"))
        << listed.output;

    const std::string damaged = directory.File("damaged.sorvex-backup");
    Bytes bytes = fixtures::ReadFile(kept.string());
    bytes[bytes.size() / 2] ^= 1;
    fixtures::WriteFile(damaged, bytes);
    const Bytes installedDisk = fixtures::ReadFile(player.Image());
    const Outcome refused = RunInstaller("--restore " + Quoted(damaged) + " --yes");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.output, "The backup " + damaged + " cannot be used"))
        << refused.output;
    EXPECT_EQ(fixtures::ReadFile(player.Image()), installedDisk);

    const Outcome restored = RunInstaller("--restore", "yes\n");
    EXPECT_EQ(restored.status, 0) << restored.output;
    EXPECT_TRUE(Contains(restored.output,
                         "The player is back as the backup " + kept.string() + " holds it"))
        << restored.output;
    EXPECT_TRUE(fixtures::ReadFile(player.Image()) == player.Original());
}

// What another program prints, for the test to compare with.
std::string OutputOf(const std::string& program, const std::string& arguments) {
    const Outcome outcome = RunInstaller(arguments, "", program);
    EXPECT_EQ(outcome.status, 0) << program << " " << arguments << "\n" << outcome.output;
    return outcome.output;
}

// The value after "name:" on a line of dumpe2fs -h, spaces dropped.
std::string Dumpe2fsField(const std::string& dump, const std::string& name) {
    const std::size_t at = dump.find("\n" + name + ":");
    const std::size_t value = dump.find_first_not_of(' ', at + name.size() + 2);
    return at == std::string::npos ? "" : dump.substr(value, dump.find('\n', value) - value);
}

// The four entries as --info prints them, read by sfdisk; the entries it does not list are empty.
std::string TableAsSfdiskReadsIt(const std::string& image) {
    std::array<std::string, 4> entries;
    entries.fill("type 0x00, first sector 0, sectors 0");
    const std::regex entry(R"(img(\d) : start=\s*(\d+), size=\s*(\d+), type=([0-9a-f]+))");
    const std::string dump = OutputOf(SFDISK, "-d " + Quoted(image));
    for (auto found = std::sregex_iterator(dump.begin(), dump.end(), entry);
         found != std::sregex_iterator(); ++found) {
        char text[80];
        std::snprintf(text, sizeof text, "type 0x%02lx, first sector %s, sectors %s",
                      std::stoul((*found)[4], nullptr, 16), (*found)[2].str().c_str(),
                      (*found)[3].str().c_str());
        entries.at(std::stoul((*found)[1]) - 1) = text;
    }
    std::string table = "Partition table:\n";
    for (std::size_t at = 0; at < entries.size(); ++at) {
        table += "  " + std::to_string(at + 1) + ": " + entries[at] + "\n";
    }
    return table;
}

// The player's own system as bootmerge splits it out of the firmware partition: the entry's
// version and length, as --info prints them.
std::string OwnSystemAsBootmergeReadsIt(const fixtures::TestDirectory& directory,
                                        const std::string& image) {
    const std::string firmware = directory.File("firmware.bin");
    const std::string extracted = directory.File("own-system.bin");
    fixtures::WriteFile(firmware, fixtures::ReadBytes(image, 63 * 512, 7340032));
    OutputOf(BOOTMERGE, "-g mini -o " + Quoted(extracted) + " -e 0 " + Quoted(firmware));
    const Bytes entry = fixtures::ReadBytes(extracted, 0, 40);
    const auto field = [&entry](std::size_t at) {
        return static_cast<unsigned>(entry[at] | entry[at + 1] << 8 | entry[at + 2] << 16 |
                                     entry[at + 3] << 24);
    };
    char line[80];
    std::snprintf(line, sizeof line, "  The player's own system: version 0x%08x, %u bytes\n",
                  field(0x20), field(0x10));
    return line;
}

// --info only reads. A player as it comes starts its own firmware and has no Linux partition; once
// installed, it starts this installer's firmware, which carries the same own system, the kernel
// and the loader the installer carries; its Linux partition's file system reads as e2fsprogs
// reads it, once debugfs has given it a label, a mount time and an unclean state; and the backup
// the install kept is this player's.
TEST(Console, InfoShowsWhatThePlayerCarriesAndWritesNothing) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk player{directory};
    const auto info = [&player] {
        const Bytes before = fixtures::ReadFile(player.Image());
        const Outcome outcome = RunInstaller("--info");
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_TRUE(fixtures::ReadFile(player.Image()) == before);
        EXPECT_TRUE(Contains(outcome.output, "Player: " + player.Image() +
                                                 "\nDisk: 100663296 bytes (96.0 MiB)\n" +
                                                 TableAsSfdiskReadsIt(player.Image())))
            << outcome.output;
        return outcome.output;
    };
    const std::string ownSystem = OwnSystemAsBootmergeReadsIt(directory, player.Image());
    const std::string original = info();
    for (const std::string& line : {"Firmware: the player's own\n" + ownSystem,
                                    std::string("Backups of this player: none\n")}) {
        EXPECT_TRUE(Contains(original, line)) << line << original;
    }
    for (const char* absent : {"Kernel:", "Loader:", "Linux partition"}) {
        EXPECT_FALSE(Contains(original, absent)) << absent;
    }

    ASSERT_EQ(RunInstaller("--yes").status, 0);
    const std::string kept =
        std::filesystem::directory_iterator(directory.File("backups"))->path().string();
    const std::string partition = directory.File("linux.img");
    fixtures::WriteFile(partition, fixtures::ReadBytes(player.Image(), 8225280, 32901120));
    std::ofstream(directory.File("debugfs-requests"))
        << "ssv volume_name sorvex-root\nssv mtime @1709296496\nssv state 0\n";
    OutputOf(DEBUGFS,
             "-w -f " + Quoted(directory.File("debugfs-requests")) + " " + Quoted(partition));
    fixtures::WriteBytes(player.Image(), 8225280, fixtures::ReadFile(partition));
    const std::string dump = OutputOf(DUMPE2FS, "-h " + Quoted(partition));
    ASSERT_EQ(Dumpe2fsField(dump, "Filesystem volume name"), "sorvex-root");
    ASSERT_EQ(Dumpe2fsField(dump, "Filesystem state"), "not clean");
    const std::string kernelHash = OutputOf(SHA256SUM, Quoted(KERNEL_IMAGE)).substr(0, 64);

    const std::string installed = info();
    for (const std::string& line : {
             "Firmware: this installer's\n" + ownSystem,
             "  Kernel: " + std::to_string(fixtures::SizeOf(KERNEL_IMAGE)) + " bytes, SHA-256 " +
                 kernelHash + "\n",
             "  Loader: " + std::to_string(fixtures::SizeOf(LOADER_IMAGE)) +
                 " bytes, the one this installer carries\n",
             "Linux partition 3:\n  Label: sorvex-root\n  UUID: " +
                 Dumpe2fsField(dump, "Filesystem UUID") + "\n  Size: " +
                 std::to_string(std::stoll(Dumpe2fsField(dump, "Block count")) *
                                std::stoll(Dumpe2fsField(dump, "Block size"))) +
                 " bytes\n  Last mounted: 2024-03-01 12:34:56 UTC\n"
                 "  State: not cleanly unmounted\n",
             "Backups of this player:\n  " + kept + " (",
             std::string(", its own firmware)\n"),
         }) {
        EXPECT_TRUE(Contains(installed, line)) << line << installed;
    }
}

// The simulated player as a real block device: a loop device with the player's two partitions,
// which the drive directory's drive0.img leads to.
class ConsoleOnABlockDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        const fixtures::PlayerDiskSpec spec;
        std::string why;
        disk_ = fixtures::LoopDisk::Attach(
            player_.Image(),
            {{1, FirmwareOffsetBytes, fixtures::MusicOffset(spec) - FirmwareOffsetBytes},
             {2, fixtures::MusicOffset(spec), fixtures::MusicLength(spec)}},
            why);
        if (!disk_) {
            GTEST_SKIP() << why;
        }
        std::filesystem::create_symlink(disk_->Path(), drives_.File("drive0.img"));
    }

    // Formats the music partition as ext4 and mounts it; "" with why_ set where it cannot be.
    std::string MountMusicPartition() {
        const std::string partition = disk_->Partition(2);
        if (fixtures::Run(Quoted(MKFS_EXT4) + " -q -F " + Quoted(partition) + " >/dev/null 2>&1") !=
            0) {
            why_ = "mkfs.ext4 failed on " + partition;
            return "";
        }
        const std::string mountPoint = directory_.File("music");
        std::filesystem::create_directory(mountPoint);
        if (mount(partition.c_str(), mountPoint.c_str(), "ext4", 0, nullptr) != 0) {
            why_ = std::string("ext4 cannot be mounted here: ") + std::strerror(errno);
            return "";
        }
        return mountPoint;
    }

    // A partition's attribute in sysfs, as the kernel lists it now; -1 when it has no such
    // partition.
    std::int64_t KernelPartitionField(int number, const std::string& field) const {
        const std::string name = disk_->Path().substr(5);
        std::ifstream in("/sys/block/" + name + "/" + name + "p" + std::to_string(number) + "/" +
                         field);
        std::int64_t value = -1;
        in >> value;
        return in ? value : -1;
    }

    static constexpr std::int64_t FirmwareOffsetBytes = 63 * 512;
    // Everything an install may write lies before the music partition, which the mounted file
    // system itself writes to.
    static constexpr std::int64_t InstallerArea = 41126400;
    std::string why_;
    fixtures::TestDirectory directory_;
    fixtures::PlayerTestDisk player_{directory_};
    fixtures::TestDirectory drives_;
    fixtures::ScopedVariable driveDirectory_{"SORVEX_DRIVE_DIR", drives_.Path()};
    fixtures::TestDirectory temporary_;
    fixtures::ScopedVariable tmpdir_{"TMPDIR", temporary_.Path()};
    std::unique_ptr<fixtures::LoopDisk> disk_;
};

// A partition that another program holds is named before any question; nothing is written.
TEST_F(ConsoleOnABlockDevice, NamesAHeldPartitionInsteadOfAsking) {
    const std::string partition = disk_->Partition(2);
    const int holder = open(partition.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const Outcome outcome = RunInstaller("", "yes\n");
    close(holder);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.output, "another program has " + partition + " open"))
        << outcome.output;
    EXPECT_FALSE(Contains(outcome.output, "Type \"yes\"")) << outcome.output;
    EXPECT_EQ(fixtures::ReadFile(player_.Image()), player_.Original());
}

// The music partition mounted as a desktop mounts it when the player is plugged in (ext4 stands
// in for FAT, which this kernel cannot mount): it is listed with its mount point, unmounted once
// the user says yes, and the install goes on; afterwards the kernel lists the new table's
// partitions without the player being plugged in again. A busy mount is reported instead, with
// its mount point, and nothing is written.
TEST_F(ConsoleOnABlockDevice, UnmountsTheMusicPartitionAfterTheYesAndShowsTheNewPartitions) {
    const std::string mountPoint = MountMusicPartition();
    if (mountPoint.empty()) {
        GTEST_SKIP() << why_;
    }
    const Outcome outcome = RunInstaller("", "yes\n");
    const bool stillMounted = umount(mountPoint.c_str()) == 0;
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_TRUE(
        Contains(outcome.output, "Mounted now, and unmounted before anything is written:\n  " +
                                     disk_->Partition(2) + " on " + mountPoint + "\n"))
        << outcome.output;
    EXPECT_FALSE(stillMounted);
    EXPECT_TRUE(Contains(outcome.output, "The installation completed successfully\n"));
    const Bytes image = fixtures::ReadFile(ENGLISH_IMAGE);
    EXPECT_EQ(fixtures::ReadBytes(player_.Image(), 8225280, std::ssize(image)), image);
    // firmware, music kept, Linux added: sysfs gives start and size in 512-byte sectors.
    const fixtures::PlayerDiskSpec spec;
    for (const auto& [number, start, size] :
         {std::tuple{1, 63, 16002},
          std::tuple{2, static_cast<int>(spec.musicFirstSector),
                     static_cast<int>(fixtures::MusicLength(spec) / 512)},
          std::tuple{3, 16065, 64260}}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(KernelPartitionField(number, "start"), start);
        EXPECT_EQ(KernelPartitionField(number, "size"), size);
    }
    EXPECT_EQ(KernelPartitionField(4, "start"), -1);
    EXPECT_FALSE(Contains(outcome.output, "plug it in again")) << outcome.output;
    // A loop device takes no eject command: said, and the install still succeeded.
    EXPECT_TRUE(Contains(outcome.output, "The player could not be ejected (")) << outcome.output;
    EXPECT_TRUE(std::filesystem::is_empty(temporary_.Path()));
}

TEST_F(ConsoleOnABlockDevice, ReportsABusyMountWithItsMountPointAndWritesNothing) {
    const std::string mountPoint = MountMusicPartition();
    if (mountPoint.empty()) {
        GTEST_SKIP() << why_;
    }
    const Bytes before = fixtures::ReadBytes(player_.Image(), 0, InstallerArea);
    const int busy = open((mountPoint + "/open-song").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(busy, 0);
    const Outcome outcome = RunInstaller("--yes");
    close(busy);
    umount(mountPoint.c_str());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.output, "The player is in use: " + disk_->Partition(2) +
                                             " is mounted on " + mountPoint))
        << outcome.output;
    EXPECT_FALSE(Contains(outcome.output, "Holding the player")) << outcome.output;
    EXPECT_EQ(fixtures::ReadBytes(player_.Image(), 0, InstallerArea), before);
}

// A disk that holds the running program is never a player, whatever its first sector says: here
// the installer runs from the simulated player's own music partition.
TEST_F(ConsoleOnABlockDevice, NeverTakesTheDiskItRunsFromForAPlayer) {
    const std::string mountPoint = MountMusicPartition();
    if (mountPoint.empty()) {
        GTEST_SKIP() << why_;
    }
    const std::string installer = mountPoint + "/sorvex-install";
    std::filesystem::copy_file(DELIVERED_INSTALLER, installer);
    const Bytes before = fixtures::ReadBytes(player_.Image(), 0, InstallerArea);
    const Outcome outcome = RunInstaller("--yes", "", installer);
    std::filesystem::remove(installer);
    umount(mountPoint.c_str());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.output, "iPod is not found")) << outcome.output;
    EXPECT_EQ(fixtures::ReadBytes(player_.Image(), 0, InstallerArea), before);
}

TEST_F(ConsoleOnABlockDevice, InstallsOntoAFreeOneAndLeavesItAttachedWithNoEject) {
    const Outcome outcome = RunInstaller("--yes --no-eject");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_FALSE(Contains(outcome.output, "eject")) << outcome.output;
    const Bytes image = fixtures::ReadFile(ENGLISH_IMAGE);
    EXPECT_EQ(fixtures::ReadBytes(player_.Image(), 8225280, std::ssize(image)), image);
    EXPECT_TRUE(std::filesystem::is_empty(temporary_.Path()));
}

// Two players attached: the console lists both and asks which, says to choose with --drive where
// it may not ask, and --drive installs onto the one it names and leaves the other alone.
TEST(Console, ListsSeveralPlayersAndInstallsOntoTheOneChosen) {
    fixtures::TestDirectory directory;
    fixtures::PlayerTestDisk first{directory};
    const std::string second = directory.File("drive1.img");
    ASSERT_TRUE(fixtures::MakePlayerDisk(second, fixtures::PlayerDiskSpec{}));
    const Bytes secondBefore = fixtures::ReadFile(second);
    fixtures::TestDirectory temporary;
    fixtures::ScopedVariable tmpdir("TMPDIR", temporary.Path());
    struct Case {
        const char* arguments;
        const char* input;
        const char* says;
    };
    for (const Case& c : {Case{"", "3\n", "Type the number of the player to install onto"},
                          Case{"--yes", "", "Choose the one to install onto with --drive PATH"}}) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = RunInstaller(c.arguments, c.input);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Contains(outcome.output, "2 players are attached:\n  1. " + first.Image() +
                                                 ", 96.0 MiB\n  2. " + second + ", 96.0 MiB\n"))
            << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, c.says)) << outcome.output;
        EXPECT_EQ(fixtures::ReadFile(first.Image()), first.Original());
    }
    const Outcome chosen = RunInstaller("--yes --drive " + Quoted(second));
    EXPECT_EQ(chosen.status, 0) << chosen.output;
    EXPECT_TRUE(Contains(chosen.output, "Found the player: " + second)) << chosen.output;
    EXPECT_EQ(fixtures::ReadFile(first.Image()), first.Original());
    EXPECT_NE(fixtures::ReadFile(second), secondBefore);
    const Outcome answered = RunInstaller("", "1\nyes\n");
    EXPECT_EQ(answered.status, 0) << answered.output;
    EXPECT_NE(fixtures::ReadFile(first.Image()), first.Original());
}

} // namespace
} // namespace sorvex
