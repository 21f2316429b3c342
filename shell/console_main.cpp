// sorvex-install: the console front end. Finds the player as the window does, shows what it found
// and what it will write, asks for "yes" unless --yes is given, and runs the install session on
// the player it showed. It reads the root images from its own file, like the window installer.
#include "disk/disk_map.h"
#include "disk/sector.h"
#include "install/backup_match.h"
#include "install/install_session.h"
#include "platform/backup_directory.h"
#include "platform/interrupts.h"
#include "platform/own_program.h"
#include "platform/terminal.h"
#include "shell/console_player_choice.h"
#include "shell/console_progress.h"
#include "shell/console_system.h"
#include "shell/install_reasons.h"
#include "shell/release_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sorvex;

// This is a printf format, not plain text. PrintUsage fills its two %s in order, first the rights
// and then the backup directory. A literal percent sign added here must be doubled, and another %s
// needs another argument.
constexpr char Usage[] =
    "Usage: sorvex-install [--yes] [--drive PATH] [--no-eject]\n"
    "                      [--restore [BACKUP] | --list-backups]\n"
    "Installs Linux onto an iPod mini attached to this machine: finds the player, shows what it\n"
    "found and what will be written, asks you to type \"yes\", then rewrites the player's disk.\n"
    "The music partition and its files are kept. Before the first write, everything the install\n"
    "changes is kept in a backup file, which the installer never deletes.\n"
    "\n"
    "  --yes              install (or restore) without asking\n"
    "  --drive PATH       install onto the player at PATH, when several are attached\n"
    "  --no-eject         leave the player attached when the installation is done\n"
    "  --restore [FILE]   put the player back as the backup FILE holds it (without FILE: the\n"
    "                     newest backup of the attached player)\n"
    "  --list-backups     show the kept backups\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Reading and writing disks needs %s. With SORVEX_DRIVE_DIR=DIR set, the\n"
    "disk images DIR/drive0.img, DIR/drive1.img, ... stand in for the machine's disks. Backups\n"
    "are kept in %s, or in SORVEX_BACKUP_DIR when it is set.\n"
    "Exit status: 0 when the installation (or restore) completed, 1 otherwise.\n";

// One action per run. When both --restore and --list-backups are given, the later one on the
// command line wins.
enum class Action { Install, Restore, ListBackups };

// The defaults describe a run without options. An empty backup stands for the newest one of this
// player, and an empty drive leaves the choice to ChoosePlayer.
struct Options {
    bool yes = false;
    Action action = Action::Install;
    std::string backup;
    std::string drive;
    bool eject = true;
};

// The caller picks the stream: stdout when help was asked for, stderr after a wrong option, so
// that redirected output stays free of error text.
void PrintUsage(std::FILE* to) {
    std::fprintf(to, Usage, DiskRights, platform::BackupDirectory().c_str());
}

// nullopt: the program has already answered (help, version, or a wrong option) with this status.
std::optional<Options> ParseOptions(int argc, char** argv, int& status) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--yes") == 0) {
            options.yes = true;
        } else if (std::strcmp(argv[i], "--restore") == 0) {
            options.action = Action::Restore;
            // The file name is optional, so the next word is taken only if it does not look like
            // an option. "--restore --yes" keeps --yes as an option, and a file whose name begins
            // with '-' has to be written as ./-name.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                options.backup = argv[++i];
            }
        } else if (std::strcmp(argv[i], "--list-backups") == 0) {
            options.action = Action::ListBackups;
        } else if (std::strcmp(argv[i], "--drive") == 0 && i + 1 < argc) {
            // Here the value is required and taken as it stands, even with a leading '-'. A
            // --drive at the very end fails the test for a next word and falls through to the
            // unknown option answer.
            options.drive = argv[++i];
        } else if (std::strcmp(argv[i], "--no-eject") == 0) {
            options.eject = false;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            // Ends the parsing on the spot: options before it have no effect and words after it
            // are not looked at. The same holds for --version.
            PrintUsage(stdout);
            status = 0;
            return std::nullopt;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("sorvex-install %s\n", SORVEX_VERSION);
            status = 0;
            return std::nullopt;
        } else {
            // The first word that matches nothing ends the program before any disk is looked at,
            // so a mistyped option cannot start an install with the defaults.
            std::fprintf(stderr, "sorvex-install: unknown option '%s'\n\n", argv[i]);
            PrintUsage(stderr);
            status = 1;
            return std::nullopt;
        }
    }
    return options;
}

// Converts before dividing, so fractions survive: 1572864 bytes give 1.5.
double Mebibytes(std::int64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Works from the copy of sector zero held in the drive record, so it can be called once Find has
// filled that record. It prints the present table first and then the planned one, for the user to
// compare before answering.
void ShowPlayer(const PlayerDrive& drive) {
    const Sector& sectorZero = drive.SectorZero;
    std::printf("Found the player: %s, %.1f MiB\n", drive.Path.c_str(), Mebibytes(drive.Length));
    std::printf("Its partition table:\n  entry  type  first sector  sectors     size\n");
    for (int entry = 1; entry <= 4; ++entry) {
        const PartitionEntry e = ReadPartitionEntry(sectorZero, entry);
        // An entry is skipped only when both fields are zero. One with a type but no sectors, or
        // sectors but no type, is still shown, because the user should see what the new table
        // replaces.
        if (e.type == 0 && e.sectorCount == 0) {
            continue;
        }
        // The count is widened to 64 bits before the multiplication. With 512-byte sectors,
        // 8388608 sectors make 4294967296 bytes, one more than an unsigned 32-bit number can hold.
        std::printf("  %5d  0x%02x  %12u  %9u  %7.1f MiB\n", entry, e.type, e.firstSector,
                    e.sectorCount, Mebibytes(std::int64_t{e.sectorCount} * SectorSize));
    }
    // Entry 2 is taken as the music partition. Its numbers come from the player's present table,
    // since the new table keeps that partition in place.
    const PartitionEntry music = ReadPartitionEntry(sectorZero, 2);
    // The layout constants are cast to long long to match %lld, whatever integer type they are
    // declared with.
    std::printf(
        "What will be written:\n"
        "  sector 0: a new partition table: firmware at sector %lld (%lld sectors), Linux at\n"
        "    sector %lld (%lld sectors), music kept at sector %u (%u sectors)\n"
        "  byte %lld on: a new firmware that starts the player's own system, or Linux\n"
        "    when \"rew\" is held\n"
        "  byte %lld on: the English root filesystem (%lld bytes)\n"
        "The player's firmware area and first sector are saved and checked first; nothing\n"
        "is written until every check has passed.\n",
        static_cast<long long>(FirmwareFirstSector),
        static_cast<long long>(FirmwarePartitionSectors), static_cast<long long>(LinuxFirstSector),
        static_cast<long long>(LinuxPartitionSectors), music.firstSector, music.sectorCount,
        static_cast<long long>(FirmwareOffset), static_cast<long long>(LinuxOffset),
        static_cast<long long>(LinuxPartitionSize));
}

// Only the exact line "yes" agrees: "Yes", "y" or "yes" with a space after it refuses. End of
// input refuses too, so a run with closed input and no --yes stops here.
bool Confirmed(const char* what) {
    std::printf("Type \"yes\" to %s: ", what);
    // The prompt has no line end, so without the flush it could stay in the buffer while the
    // program waits for the answer.
    std::fflush(stdout);
    std::string answer;
    return std::getline(std::cin, answer) && answer == "yes";
}

// Detection's findings come before any install: the reason and what to do, nothing more.
void ReportUnavailable(const InstallFailure& failure) {
    std::fprintf(stderr, "%s. %s\n", ReasonFor(failure).English.c_str(),
                 AdviceFor(failure).c_str());
}

// Where the backup is and how to put the player back: after every install that made one.
void ReportBackup(const std::string& backupPath, bool playerWritten) {
    // An empty path means that the run ended before a backup was made, so there is nothing to
    // point to.
    if (backupPath.empty()) {
        return;
    }
    // After a failure that had begun to write, the way back belongs with the error on stderr. In
    // the other cases it is ordinary information on stdout.
    std::fprintf(playerWritten ? stderr : stdout,
                 "The backup of everything the install changes is at %s. To put the player back "
                 "as it was: sorvex-install --restore \"%s\"\n",
                 backupPath.c_str(), backupPath.c_str());
}

// A stop the user asked for is told apart from a failure: it gets neither step nor advice. Both
// messages begin on a fresh line of their own.
void ReportFailure(const InstallFailure& failure) {
    const std::string reason = ReasonFor(failure).English;
    if (failure.Cause == FailureCause::Stopped) {
        std::fprintf(stderr, "\n%s. Its work files have been removed.\n", reason.c_str());
        return;
    }
    std::fprintf(stderr, "Failed In Installation: %s (step: %s). %s\n%s\n", reason.c_str(),
                 StepName(failure.Step),
                 failure.PlayerWritten ? "The player had already been partly written."
                                       : "Nothing was written to the player.",
                 AdviceFor(failure).c_str());
}

// From the first write to the last an interrupt is held: stopping there would leave the player
// half written. Each new one is answered once, so the user knows why nothing happens.
class InterruptsDuringWrites {
  public:
    // Takes the count as it stands when writing begins, so that Check answers only interrupts that
    // arrive later.
    void WritesBegin() {
        writing_ = true;
        seen_ = platform::InterruptCount();
    }
    // Has to be called again and again, which the ProcessMessages callback does. It compares
    // counts rather than handling single interrupts: with seen_ at 0 and three arriving between
    // two calls, one message is printed and seen_ becomes 3.
    void Check() {
        const int count = platform::InterruptCount();
        if (writing_ && count > seen_) {
            seen_ = count;
            std::fprintf(stderr, "\nThe installation cannot be stopped now: the player is being "
                                 "written, and stopping half way would leave it unable to start. "
                                 "It stops by itself when the writing is done.\n");
        }
    }

  private:
    bool writing_ = false;
    int seen_ = 0;
};

// The window's lines, each a sentence of its own on the console.
void PrintLines(const std::string& lines) {
    std::size_t start = 0;
    while (start < lines.size()) {
        // Without a further line end, find gives npos, which min turns into the text's size. For
        // "a\nb" the first round prints "a." and sets start to 2, the second ends at 3 and prints
        // "b.", and start 4 ends the loop. An empty text prints nothing.
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        std::printf("%s.\n", lines.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// An install, or with restore a restore from the backup (empty: the newest of this player).
int Install(InstallSession& session, bool restore, const std::string& backup) {
    ConsoleProgress progress(stdout, platform::StandardOutputIsTerminal());
    InterruptsDuringWrites interrupts;
    const std::string path = session.Drive().Path;
    // The callbacks hold references to progress, interrupts and path. These are locals of this
    // function, so the callbacks must not be used after it returns; the session runs to its end
    // inside the call below.
    const InstallCallbacks callbacks{
        .ProcessMessages =
            [&] {
                // Interrupts are answered first, because the progress call may sleep while the
                // tool runs.
                interrupts.Check();
                progress.ProcessMessages();
            },
        .Progress = [&](InstallStep step, std::int64_t done,
                        std::int64_t inAll) { progress.Report(step, done, inAll); },
        .StopRequested = [] { return platform::InterruptCount() > 0; },
        .FirstWriteBegins =
            [&] {
                // The count is taken first, so an interrupt during the printing is already
                // answered as one during writes. Finish then ends the bar's line, so that the
                // message does not run on behind it.
                interrupts.WritesBegin();
                progress.Finish();
                std::printf("Every check passed; writing to %s.\n", path.c_str());
            },
    };
    const InstallResult result =
        restore ? session.Restore(callbacks, backup) : session.Run(callbacks);
    // The last step may have left its bar's line open, on success as on failure. It has to end
    // before either result is printed.
    progress.Finish();
    if (result.Succeeded) {
        if (restore) {
            // Names the path from the result, not the argument, which is empty when the session
            // chose the newest backup itself.
            std::printf("The player is back as the backup %s holds it\n",
                        result.BackupPath.c_str());
        } else {
            std::printf("The installation completed successfully\n");
        }
        PrintLines(AfterInstall(result.Release).English);
        if (!restore) {
            ReportBackup(result.BackupPath, false);
        }
        return 0;
    }
    // The reason comes first and the way back after it. A failed restore does not get the second
    // message, which speaks of a backup made by an install.
    ReportFailure(result.Failure);
    if (!restore) {
        ReportBackup(result.BackupPath, result.Failure.PlayerWritten);
    }
    return 1;
}

// Needs no player attached. The list is printed in the order KeptBackups returns it, and the
// heading counts on that being newest first. Having no backups is an answer, not an error, so the
// status is 0.
int ListBackups() {
    const std::string directory = platform::BackupDirectory();
    const std::vector<KeptBackup> kept = KeptBackups(directory);
    if (kept.empty()) {
        std::printf("No backups in %s\n", directory.c_str());
        return 0;
    }
    std::printf("Backups in %s, newest first:\n", directory.c_str());
    for (const KeptBackup& backup : kept) {
        std::printf("  %s  (a %.1f MiB player; %s)\n", backup.Path.c_str(),
                    Mebibytes(backup.Identity.DiskLength),
                    backup.Identity.CarriedOurFirmware ? "it then carried this installer's firmware"
                                                       : "its own firmware");
    }
    return 0;
}

} // namespace

// Runs from harmless to final: options, choice of player, search, what will be written, the
// question, unmounting, and then the session. Each failure before the session runs returns 1 from
// inside the block.
int main(int argc, char** argv) {
    int status = 0;
    const std::optional<Options> options = ParseOptions(argc, argv, status);
    if (!options) {
        return status;
    }
    if (options->action == Action::ListBackups) {
        return ListBackups();
    }
    const bool restore = options->action == Action::Restore;
    {
        // The block around this exists for the session's lifetime: its destructor has to run
        // before the interrupt is acted on at the end of main.
        const std::optional<std::string> chosen = ChoosePlayer(options->drive, !options->yes);
        if (!chosen) {
            return 1;
        }
        // The second value is the language choice, where the window passes its Japanese flag. The
        // console leaves it false, matching the English root filesystem that ShowPlayer announces.
        InstallSession session({platform::OwnProgramPath(), false, options->eject});
        // Drive and Mounts are read further down, so the search must have succeeded first.
        if (const std::optional<InstallFailure> failure = session.Find(*chosen)) {
            ReportUnavailable(*failure);
            return 1;
        }
        if (restore) {
            std::printf(
                "Found the player: %s, %.1f MiB\nIts disk up to the music partition will be "
                "put back as the backup %s holds it; the music partition is not touched.\n",
                session.Drive().Path.c_str(), Mebibytes(session.Drive().Length),
                options->backup.empty() ? "(the newest of this player)" : options->backup.c_str());
        } else {
            ShowPlayer(session.Drive());
        }
        ShowMounts(session.Mounts());
        // Asked after the mounts are shown and before they are removed, so a refusal leaves them
        // mounted. Refusing counts as not completed and gives status 1.
        if (!options->yes && !Confirmed(restore ? "restore" : "install")) {
            std::printf("Not confirmed; nothing was written to the player.\n");
            return 1;
        }
        if (const std::optional<InstallFailure> failure = session.UnmountPlayer()) {
            ReportUnavailable(*failure);
            return 1;
        }
        // Until here an interrupt ends the program at once, which leaves nothing behind; from here
        // on the session decides when it may stop.
        platform::CatchInterrupts();
        // Kept in a variable instead of returned, so that the session is destroyed and a held
        // interrupt acted on before the program ends.
        status = Install(session, restore, options->backup);
    }
    // The session is gone with its work files; an interrupt that arrived ends the program now, the
    // way it asked to, once what was said has left the buffers.
    std::fflush(nullptr);
    platform::EndAsInterrupted();
    return status;
}
