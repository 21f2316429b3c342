// sorvex-install: the console front end. Finds the player as the window does, shows what it found
// and what it will write, asks for "yes" unless --yes is given, and runs the install sequence.
// It reads the root images from its own file, like the window installer.
#include "layout/disk_map.h"
#include "layout/sector.h"
#include "platform/file.h"
#include "platform/own_program.h"
#include "platform/terminal.h"
#include "player/find_player.h"
#include "player/transfers.h"
#include "shell/console_progress.h"
#include "shell/console_system.h"
#include "shell/install_sequence.h"
#include "work/work_files.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

using namespace sorvex;

constexpr char Usage[] =
    "Usage: sorvex-install [--yes]\n"
    "Installs Linux onto an iPod mini attached to this machine: finds the player, shows what it\n"
    "found and what will be written, asks you to type \"yes\", then rewrites the player's disk.\n"
    "The music partition and its files are kept.\n"
    "\n"
    "  --yes      install without asking\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Reading and writing disks needs %s. With SORVEX_DRIVE_DIR=DIR set, the\n"
    "disk images DIR/drive0.img, DIR/drive1.img, ... stand in for the machine's disks.\n"
    "Exit status: 0 when the installation completed, 1 otherwise.\n";

struct Options {
    bool yes = false;
};

// nullopt: the program has already answered (help, version, or a wrong option) with this status.
std::optional<Options> ParseOptions(int argc, char** argv, int& status) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--yes") == 0) {
            options.yes = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf(Usage, DiskRights);
            status = 0;
            return std::nullopt;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("sorvex-install %s\n", SORVEX_VERSION);
            status = 0;
            return std::nullopt;
        } else {
            std::fprintf(stderr, "sorvex-install: unknown option '%s'\n\n", argv[i]);
            std::fprintf(stderr, Usage, DiskRights);
            status = 1;
            return std::nullopt;
        }
    }
    return options;
}

std::optional<Sector> ReadSectorZero(const PlayerDrive& drive) {
    platform::OpenResult opened = platform::OpenForSharedRead(drive.Path);
    Sector sector{};
    if (opened.error != platform::OpenError::None ||
        opened.file.ReadAt(0, sector) != static_cast<std::int64_t>(sector.size())) {
        return std::nullopt;
    }
    return sector;
}

double Mebibytes(std::int64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void ShowPlayer(const PlayerDrive& drive, const Sector& sectorZero) {
    std::printf("Found the player: %s, %.1f MiB\n", drive.Path.c_str(),
                Mebibytes(FileLengthOf(drive.Path)));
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

bool Confirmed() {
    std::printf("Type \"yes\" to install: ");
    std::fflush(stdout);
    std::string answer;
    return std::getline(std::cin, answer) && answer == "yes";
}

int Install(const PlayerDrive& found) {
    WorkFiles files;
    if (!NameWorkFiles(files)) {
        std::fprintf(stderr, "Failed In Installation: the work files could not be made in the "
                             "temporary directory. Nothing was written to the player.\n");
        return 1;
    }
    ConsoleProgress progress(stdout, platform::StandardOutputIsTerminal());
    const InstallCallbacks callbacks{
        .ProcessMessages = [&] { progress.ProcessMessages(); },
        .Progress = [&](InstallStep step, std::int64_t done,
                        std::int64_t inAll) { progress.Report(step, done, inAll); },
        .StopRequested = {},
        .FirstWriteBegins =
            [&] {
                progress.Finish();
                std::printf("Every check passed; writing to %s.\n", found.Path.c_str());
            },
    };
    const InstallResult result =
        RunInstallSequence({platform::OwnProgramPath(), false}, files, callbacks);
    progress.Finish();
    if (result.Succeeded) {
        std::printf("The installation completed successfully\n");
        return 0;
    }
    std::fprintf(stderr, "Failed In Installation: %s (step: %s). %s\n",
                 result.ReasonEnglish.c_str(), StepName(result.FailedStep),
                 result.PlayerWritten ? "The player had already been partly written."
                                      : "Nothing was written to the player.");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    int status = 0;
    const std::optional<Options> options = ParseOptions(argc, argv, status);
    if (!options) {
        return status;
    }
    PlayerDrive drive;
    if (FindPlayer(drive) == -1) {
        std::fprintf(stderr, "iPod is not found. %s\n", NotFoundAdvice);
        return 1;
    }
    const std::optional<Sector> sectorZero = ReadSectorZero(drive);
    if (!sectorZero) {
        std::fprintf(stderr, "Failed In Installation: the player's first sector could not be "
                             "read. Nothing was written to the player.\n");
        return 1;
    }
    ShowPlayer(drive, *sectorZero);
    if (!options->yes && !Confirmed()) {
        std::printf("Not confirmed; nothing was written to the player.\n");
        return 1;
    }
    return Install(drive);
}
