// What an install and then the restore of the backup it kept do to a player's disk, and what that
// would cost on the player's microdrive, on two simulated players: the ordinary one and one whose
// firmware partition is full of data after the firmware. The delivered sorvex-install runs as a
// user runs it (--yes, with SORVEX_DRIVE_DIR), first with the disk access recorder preloaded: its
// reads, writes and syncs on the disk image (and on its backup file) give the counts, the
// sequence and the microdrive model's time, held against the floor (the area read once, the
// sectors that changed written once, one sync). Then, not recorded, each is timed against
// access_replay doing the same recorded I/O with the same flags, and its peak memory is taken
// against the installer's start-up size. Goals: model / floor at most 1.5, time / replay at most
// 1.15, peak beyond start-up under 16 MiB.
// usage: microdrive_io_bench [DIRECTORY [ROUNDS]]   (default: $TMPDIR or /tmp, 3 rounds)
#include "bench/access_sequence_text.h"
#include "bench/disk_access_log.h"
#include "bench/file_io.h"
#include "bench/grouped_number.h"
#include "bench/microdrive_floor.h"
#include "bench/microdrive_model.h"
#include "bench/timed_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace sorvex::bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double ModelGoal = 1.5;
constexpr double TimeGoal = 1.15;
constexpr double MemoryGoalMiB = 16;

// The recorded files after the disk image: the folder of the installer's backups.
constexpr int BackupRole = DiskImageRole + 1;

double MiB(long kib) {
    return static_cast<double>(kib) / 1024;
}

struct Measured {
    double Seconds = 0;
    long PeakKib = 0;
    int Status = -1;
};

// Runs a command through the shell under /usr/bin/time in the environment given (assignments,
// each followed by a space), its output into the file given: its wall time, its exit status, and
// the peak resident size of it and the programs it ran.
Measured Measure(const std::string& environment, const std::string& command,
                 const std::string& output) {
    const std::string peak = output + ".peak";
    const auto start = Clock::now();
    const int status = std::system((environment + "/usr/bin/time -f %M -o " + Quoted(peak) + " " +
                                    command + " >" + Quoted(output) + " 2>&1")
                                       .c_str());
    Measured measured;
    measured.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    measured.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // After a failing command, time's file starts with a line that says so.
    std::ifstream in(peak);
    for (std::string line; std::getline(in, line);) {
        measured.PeakKib = std::atol(line.c_str());
    }
    return measured;
}

bool Run(const std::string& commandLine) {
    return std::system(commandLine.c_str()) == 0;
}

void ShowOutput(const std::string& output) {
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
}

// One simulated player's files in its own folder.
struct Player {
    std::string Title;
    std::string MakeOptions;
    std::string Directory;
    std::string Drives;
    std::string Image;
    std::string Original;
    std::string Installed;
    std::string Backups;
    std::string TimedBackups;
    std::string Work;
    std::string ReplayImage;
    std::string Scratch;
    std::string Output;

    Player(const std::string& title, const std::string& makeOptions, const std::string& directory)
        : Title(title), MakeOptions(makeOptions), Directory(directory),
          Drives(directory + "/drives"), Image(Drives + "/drive0.img"),
          Original(directory + "/original.img"), Installed(directory + "/installed.img"),
          Backups(directory + "/backups"), TimedBackups(directory + "/timed-backups"),
          Work(directory + "/work"), ReplayImage(directory + "/replay.img"),
          Scratch(directory + "/scratch"), Output(directory + "/output") {}

    // The installer's environment: this player alone, its backups and work files beside it.
    std::string Environment(const std::string& backups) const {
        return "SORVEX_DRIVE_DIR=" + Quoted(Drives) + " SORVEX_BACKUP_DIR=" + Quoted(backups) +
               " TMPDIR=" + Quoted(Work) + " ";
    }
};

// What one install or restore did and cost.
struct RunFigures {
    FileIo Disk;
    FileIo Backup;
    MicrodriveTime Model;
    std::vector<SectorRun> Changed;
    MicrodriveTime Floor;
    std::vector<double> Seconds;
    std::vector<double> ReplaySeconds;
    long PeakKib = 0;
};

// The installer run once with the recorder preloaded; the log's accesses, or nothing when it
// failed.
std::optional<std::vector<Access>> Recorded(const Player& player, const std::string& arguments,
                                            const std::string& log) {
    fs::remove(log);
    const std::string commandLine =
        player.Environment(player.Backups) + "LD_PRELOAD=" + Quoted(DISK_ACCESS_RECORDER) + " " +
        AccessLogVariable + "=" + Quoted(log) + " " + RecordedFilesVariable + "=" +
        Quoted(fs::canonical(player.Image).string() + ":" +
               fs::canonical(player.Backups).string()) +
        " " + Quoted(INSTALLER) + " " + arguments + " >" + Quoted(player.Output) + " 2>&1";
    if (!Run(commandLine)) {
        std::fprintf(stderr, "microdrive_io_bench: sorvex-install %s failed:\n", arguments.c_str());
        ShowOutput(player.Output);
        return std::nullopt;
    }
    auto accesses = ReadAccessLog(log);
    if (!accesses) {
        std::fprintf(stderr, "microdrive_io_bench: the access log %s cannot be read\n",
                     log.c_str());
    }
    return accesses;
}

// The recorded run's figures: its counts, the model and the floor from the disk before and after.
bool Figured(RunFigures& figures, const std::vector<Access>& log, const std::string& before,
             const std::string& after) {
    figures.Disk = FileIoOf(log, DiskImageRole);
    figures.Backup = FileIoOf(log, BackupRole);
    if (figures.Disk.Unseen || figures.Backup.Unseen) {
        std::fprintf(stderr, "microdrive_io_bench: the installer mapped the disk image or its "
                             "backup, or opened it as a stdio stream: its I/O cannot be counted\n");
        return false;
    }
    figures.Model = MicrodriveTimeOf(figures.Disk);
    const auto changed = ChangedSectors(before, after);
    if (!changed) {
        std::fprintf(stderr, "microdrive_io_bench: %s and %s cannot be compared\n", before.c_str(),
                     after.c_str());
        return false;
    }
    figures.Changed = *changed;
    figures.Floor = MicrodriveTimeOf(FloorIo(figures.Changed));
    return true;
}

// A copy of the disk as it is to be before a timed run, made durable so that its writing does not
// fall into the run.
void Prepare(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    sync();
}

// One timed run and one timed replay of what its recorded run did; false when either failed.
bool Timed(RunFigures& figures, const Player& player, const std::string& diskBefore,
           const std::string& environment, const std::string& arguments, const std::string& log) {
    Prepare(diskBefore, player.Image);
    const Measured run = Measure(environment, Quoted(INSTALLER) + " " + arguments, player.Output);
    if (run.Status != 0) {
        std::fprintf(stderr, "microdrive_io_bench: sorvex-install %s failed (status %d):\n",
                     arguments.c_str(), run.Status);
        ShowOutput(player.Output);
        return false;
    }
    figures.Seconds.push_back(run.Seconds);
    figures.PeakKib = std::max(figures.PeakKib, run.PeakKib);

    Prepare(diskBefore, player.ReplayImage);
    fs::remove_all(player.Scratch);
    fs::create_directories(player.Scratch);
    const Measured replay = Measure("",
                                    Quoted(ACCESS_REPLAY) + " " + Quoted(log) + " " +
                                        Quoted(player.ReplayImage) + " " + Quoted(player.Scratch),
                                    player.Output);
    fs::remove_all(player.Scratch);
    if (replay.Status != 0) {
        std::fprintf(stderr, "microdrive_io_bench: the replay of %s failed:\n", log.c_str());
        ShowOutput(player.Output);
        return false;
    }
    figures.ReplaySeconds.push_back(replay.Seconds);
    return true;
}

// The install and the restore on one player, recorded once and timed for each round.
bool MeasurePlayer(const Player& player, int rounds, RunFigures& install, RunFigures& restore) {
    for (const std::string& folder : {player.Drives, player.Backups, player.Work}) {
        fs::create_directories(folder);
    }
    if (!Run(Quoted(MAKE_PLAYER_DISK) + " " + player.MakeOptions + Quoted(player.Original))) {
        std::fprintf(stderr, "microdrive_io_bench: the simulated player could not be made\n");
        return false;
    }
    const std::string installLog = player.Directory + "/install.log";
    const std::string restoreLog = player.Directory + "/restore.log";
    fs::copy_file(player.Original, player.Image);
    const auto installed = Recorded(player, "--yes", installLog);
    if (!installed || !Figured(install, *installed, player.Original, player.Image)) {
        return false;
    }
    fs::copy_file(player.Image, player.Installed);
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(player.Backups)) {
        kept.push_back(entry.path().string());
    }
    if (kept.size() != 1) {
        std::fprintf(stderr,
                     "microdrive_io_bench: the install left %zu files in %s, not one "
                     "backup\n",
                     kept.size(), player.Backups.c_str());
        return false;
    }
    const std::string& backup = kept.front();
    const std::string restoreArguments = "--restore " + Quoted(backup) + " --yes";
    const auto restored = Recorded(player, restoreArguments, restoreLog);
    if (!restored || !Figured(restore, *restored, player.Installed, player.Image)) {
        return false;
    }
    const auto left = ChangedSectors(player.Original, player.Image);
    if (!left || !left->empty()) {
        std::fprintf(stderr, "microdrive_io_bench: the restore did not put the player back\n");
        return false;
    }

    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(player.TimedBackups);
        if (!Timed(install, player, player.Original, player.Environment(player.TimedBackups),
                   "--yes", installLog) ||
            !Timed(restore, player, player.Installed, player.Environment(player.Backups),
                   restoreArguments, restoreLog)) {
            return false;
        }
    }
    fs::remove_all(player.TimedBackups);
    return true;
}

// The start-up size: the peak resident size of a run that finds no player and ends.
long StartUpKib(const std::string& directory, int rounds) {
    const std::string empty = directory + "/no-drives";
    fs::create_directories(empty);
    std::vector<double> sizes;
    for (int round = 0; round < rounds; ++round) {
        const Measured run = Measure("SORVEX_DRIVE_DIR=" + Quoted(empty) + " ", Quoted(INSTALLER),
                                     directory + "/start-up-output");
        sizes.push_back(static_cast<double>(run.PeakKib));
    }
    return static_cast<long>(Median(sizes));
}

// The value with whether it met its goal, which allMet keeps.
std::string Goal(double value, bool met, const char* format, bool& allMet) {
    allMet = allMet && met;
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text) + (met ? " (met)" : " (missed)");
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

void Row(const std::string& label, const std::string& install, const std::string& restore) {
    std::printf("  %-46s %22s %22s\n", label.c_str(), install.c_str(), restore.c_str());
}

// Both runs' cells of one row.
template <typename Cell>
void Row(const std::string& label, const RunFigures& install, const RunFigures& restore,
         Cell cell) {
    Row(label, cell(install), cell(restore));
}

// The player's table and the runs' sequences; whether every goal was met.
bool Print(const Player& player, const RunFigures& install, const RunFigures& restore,
           long startUpKib, int rounds) {
    bool met = true;
    std::printf("\n== %s\n", player.Title.c_str());
    Row("", "install", "restore");
    std::printf("  On the player's disk image\n");
    Row("  bytes read", install, restore,
        [](const RunFigures& f) { return Grouped(f.Disk.BytesRead); });
    Row("  bytes written", install, restore,
        [](const RunFigures& f) { return Grouped(f.Disk.BytesWritten); });
    Row("  read calls / write calls", install, restore,
        [](const RunFigures& f) { return Grouped(f.Disk.Reads) + " / " + Grouped(f.Disk.Writes); });
    Row("  syncs (of which O_SYNC/O_DSYNC writes)", install, restore, [](const RunFigures& f) {
        return Grouped(f.Disk.Syncs) + " (" + Grouped(f.Disk.WriteThroughWrites) + ")";
    });
    std::printf("  Model on a microdrive\n");
    Row("  bytes moved at 12.5 MB/s", install, restore,
        [](const RunFigures& f) { return Seconds(f.Model.TransferSeconds()); });
    Row("  non-sequential accesses at 12 ms", install, restore, [](const RunFigures& f) {
        return Seconds(f.Model.SeekSeconds()) + " (" + Grouped(f.Model.Seeks) + ")";
    });
    Row("  syncs at 8 ms", install, restore,
        [](const RunFigures& f) { return Seconds(f.Model.SyncSeconds()); });
    Row("  model time", install, restore,
        [](const RunFigures& f) { return Seconds(f.Model.Seconds()); });
    std::printf("  Floor: the area read once, what changed written once, one sync\n");
    Row("  changed bytes (runs of sectors)", install, restore, [](const RunFigures& f) {
        std::int64_t bytes = 0;
        for (const SectorRun& run : f.Changed) {
            bytes += run.Length;
        }
        return Grouped(bytes) + " (" + Grouped(static_cast<std::int64_t>(f.Changed.size())) + ")";
    });
    Row("  floor time", install, restore,
        [](const RunFigures& f) { return Seconds(f.Floor.Seconds()); });
    Row("  model / floor (goal: at most 1.5)", install, restore, [&](const RunFigures& f) {
        const double ratio = f.Model.Seconds() / f.Floor.Seconds();
        return Goal(ratio, ratio <= ModelGoal, "%.2f", met);
    });
    std::printf("  The backup file\n");
    Row("  bytes read / written", install, restore, [](const RunFigures& f) {
        return Grouped(f.Backup.BytesRead) + " / " + Grouped(f.Backup.BytesWritten);
    });
    Row("  syncs", install, restore, [](const RunFigures& f) { return Grouped(f.Backup.Syncs); });
    std::printf("  On this machine, median of %d\n", rounds);
    Row("  sorvex-install", install, restore,
        [](const RunFigures& f) { return Seconds(Median(f.Seconds)); });
    Row("  access_replay of the recorded I/O", install, restore,
        [](const RunFigures& f) { return Seconds(Median(f.ReplaySeconds)); });
    Row("  ratio (goal: at most 1.15)", install, restore, [&](const RunFigures& f) {
        const double ratio = Median(f.Seconds) / Median(f.ReplaySeconds);
        return Goal(ratio, ratio <= TimeGoal, "%.3f", met);
    });
    char text[32];
    std::snprintf(text, sizeof text, "  peak memory, largest of %d", rounds);
    Row(text, install, restore, [](const RunFigures& f) {
        char peak[32];
        std::snprintf(peak, sizeof peak, "%.1f MiB", MiB(f.PeakKib));
        return std::string(peak);
    });
    Row("  beyond start-up (goal: under 16 MiB)", install, restore, [&](const RunFigures& f) {
        const double beyond = MiB(f.PeakKib - startUpKib);
        return Goal(beyond, beyond < MemoryGoalMiB, "%.1f MiB", met);
    });
    for (const auto& [name, figures] : {std::pair{"install", &install}, {"restore", &restore}}) {
        std::printf("  The %s's accesses on the disk image, in order:\n", name);
        for (const std::string& line : AccessSequenceText(figures->Disk.Sequence)) {
            std::printf("    %s\n", line.c_str());
        }
    }
    return met;
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = argc > 1 ? argv[1] : (tmp != nullptr && *tmp ? tmp : "/tmp");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string directory = fs::absolute(parent).string() + "/sorvex-microdrive-bench-" +
                                  std::to_string(std::random_device()());
    std::printf("directory: %s\ninstaller: %s\n", directory.c_str(), INSTALLER);
    const long startUpKib = StartUpKib(directory, rounds);
    std::printf("start-up size (a run that finds no player), median of %d: %.1f MiB\n", rounds,
                MiB(startUpKib));
    std::fflush(stdout);

    const std::vector<Player> players = {
        {"The ordinary simulated player (make-player-disk)", "", directory + "/ordinary"},
        {"A player whose firmware partition is full (make-player-disk --full-firmware-partition)",
         "--full-firmware-partition ", directory + "/full"}};
    bool ok = true;
    bool met = true;
    for (const Player& player : players) {
        RunFigures install;
        RunFigures restore;
        ok = MeasurePlayer(player, rounds, install, restore);
        if (!ok) {
            break;
        }
        met = Print(player, install, restore, startUpKib, rounds) && met;
        std::fflush(stdout);
    }
    fs::remove_all(directory);
    if (!ok) {
        return 1;
    }
    return met ? 0 : 2;
}
