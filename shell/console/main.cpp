// sorvex-install: the console front end. Finds the player as the window does, shows what it found
// and what it will write, asks for "yes" unless --yes is given, and runs the install session on
// the player it showed. It reads the root images from its own file, like the window installer.
#include "disk/disk_map.h"
#include "disk/sector.h"
#include "install/backup_folder.h"
#include "install/backup_match.h"
#include "install/chosen_system.h"
#include "install/install_payloads.h"
#include "install/install_session.h"
#include "platform/backup_directory.h"
#include "platform/interrupts.h"
#include "platform/own_program.h"
#include "platform/password_agent.h"
#include "platform/terminal.h"
#include "player/find_player.h"
#include "shell/console/player_choice.h"
#include "shell/console/player_info.h"
#include "shell/console/player_wait.h"
#include "shell/console/progress.h"
#include "shell/system_choice_options.h"
#include "shell/texts/chosen_system_texts.h"
#include "shell/texts/console_system.h"
#include "shell/texts/install_reasons.h"
#include "shell/texts/release_texts.h"
#include "shell/texts/texts.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace sorvex;

constexpr char Usage[] =
    "Usage: sorvex-install [--yes] [--drive PATH] [--no-eject] [--wait]\n"
    "                      [--restore [BACKUP] | --list-backups]\n"
    "                      [--kernel FILE [--kernel-sha256 HEX] [--force-kernel]]\n"
    "                      [--root-image FILE [--root-image-sha256 HEX] | --keep-root-filesystem]\n"
    "       sorvex-install --info [--drive PATH] [--wait]\n"
    "Installs Linux onto an iPod mini attached to this machine: finds the player, shows what it\n"
    "found and what will be written, asks you to type \"yes\", then rewrites the player's disk.\n"
    "The music partition and its files are kept. Before the first write, everything the install\n"
    "changes is kept in a backup file, which the installer never deletes.\n"
    "\n"
    "  --yes              install (or restore) without asking\n"
    "  --drive PATH       install onto the player at PATH, when several are attached\n"
    "  --no-eject         leave the player attached when the installation is done\n"
    "  --wait             when no player is attached, wait until one is, then go on\n"
    "  --restore [FILE]   put the player back as the backup FILE holds it (without FILE: the\n"
    "                     newest backup of the attached player)\n"
    "  --list-backups     show the kept backups\n"
    "  --info             show what the player carries (its partition table, firmware, Linux\n"
    "                     file system and backups), without writing or asking\n"
    "  --kernel FILE      install the raw kernel image FILE instead of the one carried\n"
    "  --kernel-sha256 HEX  refuse the kernel file unless its SHA-256 is HEX\n"
    "  --force-kernel     take a kernel file that does not start with an ARM branch\n"
    "  --root-image FILE  install the ext2/ext3 image FILE (raw, gzip, xz or zstd) as the\n"
    "                     root filesystem instead of the one carried\n"
    "  --root-image-sha256 HEX  refuse the root image unless its SHA-256 (of the file as\n"
    "                     given) is HEX\n"
    "  --keep-root-filesystem  write only the new firmware; the root filesystem of an\n"
    "                     earlier installation stays\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "%s\n"
    "With SORVEX_DRIVE_DIR=DIR set, the disk images DIR/drive0.img, DIR/drive1.img, ... stand in\n"
    "for the machine's disks, and no rights are needed.\n"
    "Backups are kept in %s, or in SORVEX_BACKUP_DIR when it is set.\n"
    "%s"
    "\n"
    "Exit status:\n"
    "  0  the installation, the restore or the listing completed\n"
    "  1  it failed, or was not confirmed, before anything was written to the player\n"
    "  2  the command line is wrong: an unknown option, --drive without a path, or options\n"
    "     that contradict each other\n"
    "  3  it failed after writing to the player began; the message names the backup and\n"
    "     how to put the player back with it\n"
    "Interrupted (Ctrl-C), it ends as interrupted once it may: never half way through the\n"
    "writes.\n";

// What a script learns from the exit status: above all, whether the player was touched.
enum class ExitStatus {
    Done = 0,
    NothingWritten = 1,
    UsageError = 2,
    PartlyWritten = 3,
};

enum class Action { Install, Restore, ListBackups };

struct Options {
    bool yes = false;
    Action action = Action::Install;
    std::string backup;
    std::string drive;
    bool eject = true;
    bool info = false;
    bool wait = false;
    SystemChoice system;
};

// The options that choose what is installed are for an installation only; between themselves they
// follow the rules of SystemChoiceContradiction.
std::optional<std::string> SystemChoiceContradiction(const Options& options) {
    if ((options.action != Action::Install || options.info) && SystemChosen(options.system)) {
        return "--kernel, --root-image and the options that go with them are for an installation "
               "only";
    }
    return sorvex::SystemChoiceContradiction(options.system);
}

void PrintUsage(std::FILE* to) {
    std::fprintf(to, Usage, DiskAccess, platform::BackupDirectory().c_str(), OtherBackupFolders);
}

// A command line that cannot be followed as it stands is said to be wrong, with the usage, and
// nothing else is done: neither half of two contradicting options is guessed at.
std::nullopt_t WrongCommandLine(const std::string& what, ExitStatus& status) {
    std::fprintf(stderr, "sorvex-install: %s\n\n", what.c_str());
    PrintUsage(stderr);
    status = ExitStatus::UsageError;
    return std::nullopt;
}

// nullopt: the program has already answered (help, version, or a wrong command line) with this
// status.
std::optional<Options> ParseOptions(int argc, char** argv, ExitStatus& status) {
    Options options;
    bool restoreGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (const OptionTaken taken = TakeSystemChoiceOption(options.system, i, argc, argv);
            taken.Taken) {
            if (!taken.Wrong.empty()) {
                return WrongCommandLine(taken.Wrong, status);
            }
        } else if (option == "--yes") {
            options.yes = true;
        } else if (option == "--restore") {
            const std::string backup = ValueAfter(i, argc, argv).value_or("");
            if (options.action == Action::ListBackups) {
                return WrongCommandLine("--restore and --list-backups cannot be used together",
                                        status);
            }
            if (restoreGiven && backup != options.backup) {
                return WrongCommandLine("--restore is given twice, with different backups", status);
            }
            restoreGiven = true;
            options.action = Action::Restore;
            options.backup = backup;
        } else if (option == "--list-backups") {
            if (options.action == Action::Restore) {
                return WrongCommandLine("--restore and --list-backups cannot be used together",
                                        status);
            }
            options.action = Action::ListBackups;
        } else if (option == "--drive") {
            const std::optional<std::string> drive = ValueAfter(i, argc, argv);
            if (!drive) {
                return WrongCommandLine("--drive needs the path of a player", status);
            }
            if (!options.drive.empty() && *drive != options.drive) {
                return WrongCommandLine("--drive is given twice, with different paths", status);
            }
            options.drive = *drive;
        } else if (option == "--info") {
            options.info = true;
        } else if (option == "--wait") {
            options.wait = true;
        } else if (option == "--no-eject") {
            options.eject = false;
        } else if (option == "--help") {
            PrintUsage(stdout);
            status = ExitStatus::Done;
            return std::nullopt;
        } else if (option == "--version") {
            std::printf("sorvex-install %s\n", SORVEX_VERSION);
            status = ExitStatus::Done;
            return std::nullopt;
        } else {
            return WrongCommandLine("unknown option '" + std::string(option) + "'", status);
        }
    }
    if (options.info && options.action != Action::Install) {
        return WrongCommandLine(
            std::string("--info and ") +
                (options.action == Action::Restore ? "--restore" : "--list-backups") +
                " cannot be used together",
            status);
    }
    if (options.wait && options.action == Action::ListBackups) {
        return WrongCommandLine("--wait and --list-backups cannot be used together", status);
    }
    if (const std::optional<std::string> contradiction = SystemChoiceContradiction(options)) {
        return WrongCommandLine(*contradiction, status);
    }
    return options;
}

double Mebibytes(std::int64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The line of what goes into the Linux partition.
std::string RootFilesystemLine(const ChosenSystem& chosen) {
    if (chosen.KeepRootFilesystem) {
        return "  byte " + std::to_string(LinuxOffset) +
               " on: nothing; the root filesystem the player has is kept\n";
    }
    if (chosen.RootImage) {
        const std::int64_t size = chosen.RootImage->Image.FileSystemSize;
        return "  byte " + std::to_string(LinuxOffset) + " on: the root filesystem from " +
               chosen.RootImage->Path + " (" + std::to_string(size) + " bytes)" +
               (size < LinuxPartitionSize ? "; the rest of the partition is left as it is" : "") +
               "\n";
    }
    return "  byte " + std::to_string(LinuxOffset) + " on: the English root filesystem (" +
           std::to_string(LinuxPartitionSize) + " bytes)\n";
}

void ShowPlayer(const PlayerDrive& drive, const ChosenSystem& chosen) {
    const Sector& sectorZero = drive.SectorZero;
    std::printf("Found the player: %s, %.1f MiB\n", drive.Path.c_str(), Mebibytes(drive.Length));
    std::printf("Its partition table:\n  entry  type  first sector  sectors     size\n");
    for (int entry = 1; entry <= 4; ++entry) {
        const PartitionEntry e = ReadPartitionEntry(sectorZero, entry);
        if (e.type == 0 && e.sectorCount == 0) {
            continue;
        }
        std::printf("  %5d  0x%02x  %12u  %9u  %7.1f MiB\n", entry, e.type, e.firstSector,
                    e.sectorCount, Mebibytes(std::int64_t{e.sectorCount} * SectorSize));
    }
    const PartitionEntry music = ReadPartitionEntry(sectorZero, 2);
    std::printf(
        "What will be written:\n"
        "  sector 0: a new partition table: firmware at sector %lld (%lld sectors), Linux at\n"
        "    sector %lld (%lld sectors), music kept at sector %u (%u sectors)\n"
        "  byte %lld on: a new firmware that starts the player's own system, or Linux\n"
        "    when \"rew\" is held%s\n"
        "%s"
        "The player's firmware area and first sector are saved and checked first; nothing\n"
        "is written until every check has passed.\n",
        static_cast<long long>(FirmwareFirstSector),
        static_cast<long long>(FirmwarePartitionSectors), static_cast<long long>(LinuxFirstSector),
        static_cast<long long>(LinuxPartitionSectors), music.firstSector, music.sectorCount,
        static_cast<long long>(FirmwareOffset),
        chosen.Kernel ? (" (the kernel from " + chosen.Kernel->Path + ")").c_str() : "",
        RootFilesystemLine(chosen).c_str());
}

// Each chosen file with its hash, to compare with the one published with it, and a warning where
// the user insisted; or why a file cannot be used. True when every chosen file can be.
bool ShowChosenSystem(const ChosenSystem& chosen) {
    bool accepted = true;
    for (const auto& [check, role] : {std::pair{&chosen.Kernel, ChosenFileRole::Kernel},
                                      std::pair{&chosen.RootImage, ChosenFileRole::RootImage}}) {
        if (!*check) {
            continue;
        }
        if ((*check)->Problem != ChosenProblem::None) {
            std::fprintf(stderr, "%s.\n", ChosenRefusal(**check, role).English.c_str());
            accepted = false;
            continue;
        }
        std::printf("%s\n", ChosenSummary(**check, role).English.c_str());
        if (const std::optional<InstallReason> warning = ChosenWarning(**check, role)) {
            std::printf("%s.\n", warning->English.c_str());
        }
    }
    if (!accepted) {
        std::fprintf(stderr, "Nothing was written to the player.\n");
    }
    return accepted;
}

bool Confirmed(const char* what) {
    std::printf("Type \"yes\" to %s: ", what);
    std::fflush(stdout);
    std::string answer;
    return std::getline(std::cin, answer) && answer == "yes";
}

// Detection's findings come before any write: the reason and what to do, nothing more.
void ReportUnavailable(const InstallFailure& failure, Operation operation) {
    std::fprintf(stderr, "%s. %s\n", ReasonFor(failure, operation).English.c_str(),
                 AdviceFor(failure, operation).c_str());
}

// Where the backup is and how to put the player back with it: after every install that kept one,
// and after a restore that failed once it had begun to write. The command stands on a line of its
// own, its path quoted, so that pasting it runs the restore of exactly that file and nothing else.
void ReportBackup(const std::string& backupPath, Operation operation, bool playerWritten) {
    if (backupPath.empty() || (operation == Operation::Restore && !playerWritten)) {
        return;
    }
    const std::string command = "sorvex-install --restore " + CommandLineWord(backupPath);
    if (operation == Operation::Restore) {
        std::fprintf(stderr,
                     "The backup is still kept at %s. To put the player back as it was, run the "
                     "restore again:\n  %s\n",
                     backupPath.c_str(), command.c_str());
        return;
    }
    std::fprintf(playerWritten ? stderr : stdout,
                 "The backup of everything the install changes is at %s. To put the player back "
                 "as it was:\n  %s\n",
                 backupPath.c_str(), command.c_str());
}

void ReportFailure(const InstallFailure& failure, Operation operation) {
    const std::string reason = ReasonFor(failure, operation).English;
    if (failure.Cause == FailureCause::Stopped) {
        // A restore makes no work files.
        std::fprintf(stderr, "\n%s.%s\n", reason.c_str(),
                     operation == Operation::Install ? " Its work files have been removed." : "");
        return;
    }
    std::fprintf(stderr, "%s: %s (step: %s). %s\n%s\n",
                 operation == Operation::Restore ? EnglishTexts.RestoreFailed : FailureMessage,
                 reason.c_str(), StepName(failure.Step),
                 failure.PlayerWritten ? "The player had already been partly written."
                                       : "Nothing was written to the player.",
                 AdviceFor(failure, operation).c_str());
}

// From the first write to the last an interrupt is held: stopping there would leave the player
// half written. Each new one is answered once, so the user knows why nothing happens.
class InterruptsDuringWrites {
  public:
    explicit InterruptsDuringWrites(Operation operation) : operation_(operation) {}

    void WritesBegin() {
        writing_ = true;
        seen_ = platform::InterruptCount();
    }
    void Check() {
        const int count = platform::InterruptCount();
        if (writing_ && count > seen_) {
            seen_ = count;
            std::fprintf(stderr, "%s",
                         operation_ == Operation::Restore
                             ? "\nThe restore cannot be stopped now: the player is being written, "
                               "and stopping half way would leave it neither restored nor as it "
                               "was. It stops by itself when the writing is done.\n"
                             : "\nThe installation cannot be stopped now: the player is being "
                               "written, and stopping half way would leave it unable to start. It "
                               "stops by itself when the writing is done.\n");
        }
    }

  private:
    Operation operation_;
    bool writing_ = false;
    int seen_ = 0;
};

// The window's lines, each a sentence of its own on the console.
void PrintLines(const std::string& lines) {
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        std::printf("%s.\n", lines.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// An install, or a restore from the backup (empty: the newest of this player).
ExitStatus Run(InstallSession& session, Operation operation, const std::string& backup) {
    ConsoleProgress progress(stdout, platform::StandardOutputIsTerminal());
    InterruptsDuringWrites interrupts(operation);
    const std::string path = session.Drive().Path;
    const InstallCallbacks callbacks{
        .ProcessMessages =
            [&] {
                interrupts.Check();
                progress.ProcessMessages();
            },
        .Progress = [&](InstallStep step, std::int64_t done,
                        std::int64_t inAll) { progress.Report(step, done, inAll); },
        .WholeProgress = {},
        .StopRequested = [] { return platform::InterruptCount() > 0; },
        .FirstWriteBegins =
            [&] {
                interrupts.WritesBegin();
                progress.Finish();
                std::printf("Every check passed; writing to %s.\n", path.c_str());
            },
    };
    const bool restore = operation == Operation::Restore;
    const InstallResult result =
        restore ? session.Restore(callbacks, backup) : session.Run(callbacks);
    progress.Finish();
    if (result.Succeeded) {
        if (restore) {
            std::printf("The player is back as the backup %s holds it\n",
                        result.BackupPath.c_str());
        } else {
            std::printf("The installation completed successfully\n");
        }
        PrintLines(AfterInstall(result.Release).English);
        ReportBackup(result.BackupPath, operation, false);
        return ExitStatus::Done;
    }
    ReportFailure(result.Failure, operation);
    ReportBackup(result.BackupPath, operation, result.Failure.PlayerWritten);
    return result.Failure.PlayerWritten ? ExitStatus::PartlyWritten : ExitStatus::NothingWritten;
}

// A folder that is not there yet only means that no install has kept a backup there; anything
// else in the way is named for what it is. False when the folder could not be listed.
bool ListFolder(const KeptBackupList& list) {
    const std::string& directory = list.Folder.Folder;
    const BackupFolderProblem problem = list.Folder.Problem;
    if (problem != BackupFolderProblem::None && problem != BackupFolderProblem::Missing) {
        std::string why = BackupFolderText(list.Folder);
        why[0] = 'T';
        // After what was listed before it, into a pipe that holds both outputs.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    if (list.Backups.empty()) {
        std::printf("No backups in %s\n", directory.c_str());
    } else {
        std::printf("Backups in %s, newest first:\n", directory.c_str());
    }
    for (const KeptBackup& backup : list.Backups) {
        std::printf("  %s  (a %.1f MiB player; %s)\n", backup.Path.c_str(),
                    Mebibytes(backup.Identity.DiskLength),
                    backup.Identity.CarriedOurFirmware ? "it then carried this installer's firmware"
                                                       : "its own firmware");
    }
    for (const PassedOverBackup& passed : list.PassedOver) {
        std::printf("  passed over: %s (%s)\n", passed.Path.c_str(),
                    std::string(BackupProblemText(passed.Problem)).c_str());
    }
    return true;
}

// Each folder read, under its own name: one that cannot be listed hides nothing of the others',
// and the listing then ends as failed.
ExitStatus ListBackups() {
    bool listed = true;
    for (const KeptBackupList& list :
         ListKeptBackupFolders(platform::BackupDirectoriesToRead()).Folders) {
        listed = ListFolder(list) && listed;
    }
    return listed ? ExitStatus::Done : ExitStatus::NothingWritten;
}

} // namespace

int main(int argc, char** argv) {
    ExitStatus status = ExitStatus::Done;
    const std::optional<Options> options = ParseOptions(argc, argv, status);
    if (!options) {
        return static_cast<int>(status);
    }
    // Started before the first disk is opened, so that polkit's one question (kept for the
    // following opens of the run) is asked here; it asks nothing by itself.
    const platform::TerminalPasswordAgent passwords;
    if (options->info) {
        PlayerSearchNotes notes;
        const std::vector<PlayerDrive> players =
            FindPlayersOrWait(options->wait, Operation::Install, notes);
        return static_cast<int>(ShowPlayerInfo(players, notes, options->drive)
                                    ? ExitStatus::Done
                                    : ExitStatus::NothingWritten);
    }
    if (options->action == Action::ListBackups) {
        return static_cast<int>(ListBackups());
    }
    const bool restore = options->action == Action::Restore;
    const Operation operation = restore ? Operation::Restore : Operation::Install;
    // The chosen files are read and judged before any player is looked at.
    const bool systemChosen = SystemChosen(options->system);
    const ChosenSystem system =
        systemChosen ? ChooseSystem(options->system,
                                    CarriedInstallPayloads(platform::OwnProgramPath(), false))
                     : ChosenSystem{};
    if (!ShowChosenSystem(system)) {
        return static_cast<int>(ExitStatus::NothingWritten);
    }
    {
        // The disks are looked at once: the choice and the session take the same players.
        PlayerSearchNotes notes;
        const std::vector<PlayerDrive> players = FindPlayersOrWait(options->wait, operation, notes);
        const std::optional<std::string> chosen =
            ChoosePlayer(players, options->drive, !options->yes);
        if (!chosen) {
            return static_cast<int>(ExitStatus::NothingWritten);
        }
        InstallSession session(
            {platform::OwnProgramPath(), false, options->eject,
             systemChosen ? std::optional<InstallPayloads>(system.Payloads) : std::nullopt});
        if (const std::optional<InstallFailure> failure = session.Find(players, notes, *chosen)) {
            ReportUnavailable(*failure, operation);
            return static_cast<int>(ExitStatus::NothingWritten);
        }
        if (restore) {
            std::printf(
                "Found the player: %s, %.1f MiB\nIts disk up to the music partition will be "
                "put back as the backup %s holds it; the music partition is not touched.\n",
                session.Drive().Path.c_str(), Mebibytes(session.Drive().Length),
                options->backup.empty() ? "(the newest of this player)" : options->backup.c_str());
        } else {
            ShowPlayer(session.Drive(), system);
        }
        ShowMounts(session.Mounts());
        if (!options->yes && !Confirmed(restore ? "restore" : "install")) {
            std::printf("Not confirmed; nothing was written to the player.\n");
            return static_cast<int>(ExitStatus::NothingWritten);
        }
        if (const std::optional<InstallFailure> failure = session.UnmountPlayer()) {
            ReportUnavailable(*failure, operation);
            return static_cast<int>(ExitStatus::NothingWritten);
        }
        // Until here an interrupt ends the program at once, which leaves nothing behind; from here
        // on the session decides when it may stop.
        platform::CatchInterrupts();
        status = Run(session, operation, options->backup);
    }
    // The session is gone with its work files; an interrupt that arrived ends the program now, the
    // way it asked to, once what was said has left the buffers.
    std::fflush(nullptr);
    platform::EndAsInterrupted();
    return static_cast<int>(status);
}
