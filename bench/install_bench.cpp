// The whole install session, from finding the player to its last write, with the delivered
// installer's root images, onto a fresh simulated player, against dd moving the same bytes in the
// same order: the two reads (sector 0 and the firmware area), then each write with
// bs=32k oflag=direct,dsync conv=fdatasync followed by its read-back with iflag=direct: the staged
// copy of the new master image, the boot-table sector, the new firmware around that sector, the
// boot-table sector again, the root image, sector 0; with the backup's reads and writes. Then the
// restore of that backup, against dd doing the restore's I/O. The ratios of the medians (bars: at
// most 1.15).
// Then the install with a root image that the user chose, the carried English image compressed with
// xz, against unpacking that file to /dev/null plus dd doing the install's I/O (bar: at most 1.15),
// with the unpacking's time on its own.
// Then the installer's start-up time to its first detection (no player attached), with and
// without the appended images: the images must not make it grow.
// usage: install_bench [DIRECTORY [ROUNDS]]   (default: $TMPDIR or /tmp, 3 rounds)
#include "bench/timed_commands.h"
#include "disk/disk_map.h"
#include "install/chosen_system.h"
#include "install/install_payloads.h"
#include "install/install_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int StartUpRuns = 30;

using sorvex::bench::Median;
using sorvex::bench::Quoted;

// Seconds that the command line took; negative when it failed.
double Timed(const std::string& commandLine) {
    const auto start = Clock::now();
    const int status = std::system(commandLine.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return status == 0 ? seconds : -1;
}

// Seconds that one install took, with its work files gone; negative when it failed. The seconds
// of each step go into steps, indexed by the step's number. With a chosen root image, reading and
// checking it is part of the install's time.
double TimedInstall(std::vector<double>& steps, const std::string& chosenRootImage = "") {
    const auto start = Clock::now();
    bool succeeded = false;
    steps.assign(static_cast<std::size_t>(sorvex::InstallStep::WriteBootSector) + 1, 0.0);
    int current = -1;
    auto since = start;
    const auto progress = [&](sorvex::InstallStep step, std::int64_t, std::int64_t) {
        const auto now = Clock::now();
        if (static_cast<int>(step) != current) {
            if (current >= 0) {
                steps[static_cast<std::size_t>(current)] +=
                    std::chrono::duration<double>(now - since).count();
            }
            current = static_cast<int>(step);
            since = now;
        }
    };
    {
        std::optional<sorvex::InstallPayloads> payloads;
        if (!chosenRootImage.empty()) {
            sorvex::ChosenSystem chosen =
                sorvex::ChooseSystem({.RootImagePath = chosenRootImage},
                                     sorvex::CarriedInstallPayloads(DELIVERED_INSTALLER, false));
            if (!chosen.Accepted()) {
                std::fprintf(stderr, "install_bench: the chosen root image was refused\n");
                return -1;
            }
            payloads = std::move(chosen.Payloads);
        }
        sorvex::InstallSession session({DELIVERED_INSTALLER, false, true, std::move(payloads)});
        if (const auto failure = session.Find()) {
            std::fprintf(stderr, "install_bench: no player found (cause %d)\n",
                         static_cast<int>(failure->Cause));
            return -1;
        }
        const sorvex::InstallResult result = session.Run({.ProcessMessages = {},
                                                          .Progress = progress,
                                                          .WholeProgress = {},
                                                          .StopRequested = {},
                                                          .FirstWriteBegins = {}});
        steps[static_cast<std::size_t>(current)] +=
            std::chrono::duration<double>(Clock::now() - since).count();
        succeeded = result.Succeeded;
        if (!succeeded) {
            std::fprintf(stderr, "install_bench: the install failed at step %d (cause %d): %s %s\n",
                         static_cast<int>(result.Failure.Step),
                         static_cast<int>(result.Failure.Cause), result.Failure.Subject.c_str(),
                         result.Failure.Detail.c_str());
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return succeeded ? seconds : -1;
}

// Seconds that restoring the backup took; negative when it failed.
double TimedRestore(const std::string& backup) {
    const auto start = Clock::now();
    sorvex::InstallSession session({DELIVERED_INSTALLER, false});
    if (session.Find()) {
        return -1;
    }
    const sorvex::InstallResult result = session.Restore({}, backup);
    if (!result.Succeeded) {
        std::fprintf(stderr, "install_bench: the restore failed at step %d (cause %d): %s\n",
                     static_cast<int>(result.Failure.Step), static_cast<int>(result.Failure.Cause),
                     result.Failure.Detail.c_str());
        return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Run(const std::string& commandLine) {
    return std::system(commandLine.c_str()) == 0;
}

std::uint32_t Le32At(const std::string& path, std::int64_t position) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(position);
    unsigned char bytes[4] = {};
    file.read(reinterpret_cast<char*>(bytes), 4);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string Dd(const std::string& arguments) {
    return "dd " + arguments + " status=none";
}

} // namespace

int main(int argc, char** argv) {
    using namespace sorvex;
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = argc > 1 ? argv[1] : (tmp != nullptr && *tmp ? tmp : "/tmp");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string directory =
        parent + "/sorvex-install-bench-" + std::to_string(std::random_device()());
    const std::string drives = directory + "/drives";
    const std::string work = directory + "/work";
    const std::string empty = directory + "/no-drives";
    for (const std::string& made : {drives, work, empty}) {
        fs::create_directories(made);
    }
    const std::string original = directory + "/original.img";
    const std::string player = drives + "/drive0.img";
    const std::string ddDisk = directory + "/dd.img";
    if (!Run(Quoted(MAKE_PLAYER_DISK) + " " + Quoted(original))) {
        std::fprintf(stderr, "install_bench: the simulated player could not be made\n");
        return 1;
    }

    // The session finds the player in the drive directory and names its work files under TMPDIR.
    setenv("SORVEX_DRIVE_DIR", drives.c_str(), 1);
    setenv("TMPDIR", work.c_str(), 1);
    const std::string backups = directory + "/backups";
    setenv("SORVEX_BACKUP_DIR", backups.c_str(), 1);
    std::printf("directory: %s\ninstaller: %s\n", directory.c_str(), DELIVERED_INSTALLER);

    // The carried English image as a user might bring it: compressed with xz.
    const std::string chosenImage = directory + "/rootfs-en.img.xz";
    if (!Run("xz -c " + Quoted(ENGLISH_IMAGE) + " > " + Quoted(chosenImage))) {
        std::fprintf(stderr, "install_bench: the xz root image could not be made\n");
        return 1;
    }
    std::vector<double> chosenSeconds;
    std::vector<double> unpackSeconds;
    std::vector<double> installSeconds;
    std::vector<double> ddSeconds;
    std::vector<double> restoreSeconds;
    std::vector<double> ddRestoreSeconds;
    std::uintmax_t backupSize = 0;
    constexpr std::int64_t AreaLength = PlanEnd - FirmwareOffset;
    std::vector<double> stepSeconds;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        fs::copy_file(original, player, fs::copy_options::overwrite_existing);
        fs::remove_all(backups);
        Run("sync");
        installSeconds.push_back(TimedInstall(stepSeconds));
        ok = installSeconds.back() >= 0 && fs::exists(backups);
        const std::string backup = ok ? fs::directory_iterator(backups)->path().string() : "";
        backupSize = ok ? fs::file_size(backup) : 0;
        const std::string ddBackup = directory + "/dd-backup";

        // The same bytes as the install moved, taken from what it left: the new firmware's
        // length (from the master entry it wrote) in whole blocks, the staged copy of its master
        // image behind it (where the root image now lies), the root image, the boot sector.
        const std::int64_t masterLength = Le32At(player, FirmwareOffset + 0x4210);
        const std::int64_t firmwareLength =
            (0x4600 + masterLength + TransferBlockSize - 1) / TransferBlockSize * TransferBlockSize;
        const std::int64_t copyLength = (masterLength + SectorSize - 1) / SectorSize * SectorSize;
        const std::int64_t staging = std::max(LinuxOffset, FirmwareOffset + firmwareLength);
        const std::string sector = directory + "/sector", dump = directory + "/dump",
                          boot = directory + "/boot", firmware = directory + "/firmware",
                          root = directory + "/root", staged = directory + "/staged",
                          table = directory + "/table", head = directory + "/head",
                          tail = directory + "/tail";
        const auto take = [&](const std::string& to, std::int64_t position, std::int64_t length) {
            return Run(Dd("if=" + Quoted(player) + " of=" + Quoted(to) +
                          " bs=512 iflag=skip_bytes,count_bytes skip=" + std::to_string(position) +
                          " count=" + std::to_string(length)));
        };
        ok = ok && take(boot, 0, SectorSize) && take(staged, FirmwareOffset + 0x4600, copyLength) &&
             take(table, FirmwareOffset + 0x4200, SectorSize) &&
             take(head, FirmwareOffset, 0x4200) &&
             take(tail, FirmwareOffset + 0x4400, firmwareLength - 0x4400) &&
             take(root, LinuxOffset, LinuxPartitionSize);
        fs::copy_file(original, ddDisk, fs::copy_options::overwrite_existing);
        Run("sync");
        const std::string disk = Quoted(ddDisk);
        // Each write made durable, then read back from the disk.
        const auto written = [&](const std::string& from, std::int64_t position,
                                 std::int64_t length, const char* blockSize) {
            return " && " +
                   Dd("if=" + Quoted(from) + " of=" + disk + " bs=" + blockSize +
                      " oflag=direct,dsync,seek_bytes conv=notrunc,fdatasync seek=" +
                      std::to_string(position)) +
                   " && " +
                   Dd("if=" + disk +
                      " of=/dev/null bs=32k iflag=direct,skip_bytes,count_bytes skip=" +
                      std::to_string(position) + " count=" + std::to_string(length));
        };
        const double seconds = Timed(
            Dd("if=" + disk + " of=" + Quoted(sector) + " bs=512 count=1") + " && " +
            Dd("if=" + disk + " of=" + Quoted(dump) +
               " bs=32k iflag=skip_bytes skip=" + std::to_string(FirmwareOffset) +
               " count=" + std::to_string(FirmwareDumpSize / TransferBlockSize)) +
            // The backup: the area read, the file written, made durable and read back, then the
            // area read again from the disk before the first write.
            " && " +
            Dd("if=" + disk + " of=/dev/null bs=32k iflag=skip_bytes,count_bytes skip=" +
               std::to_string(FirmwareOffset) + " count=" + std::to_string(AreaLength)) +
            " && " +
            Dd("if=" + Quoted(backup) + " of=" + Quoted(ddBackup) +
               " bs=32k oflag=direct conv=fdatasync") +
            " && " + Dd("if=" + Quoted(ddBackup) + " of=/dev/null bs=32k iflag=direct") + " && " +
            Dd("if=" + disk + " of=/dev/null bs=32k iflag=direct,skip_bytes,count_bytes skip=" +
               std::to_string(FirmwareOffset) + " count=" + std::to_string(AreaLength)) +
            written(staged, staging, copyLength, "32k") +
            written(table, FirmwareOffset + 0x4200, SectorSize, "512") +
            written(head, FirmwareOffset, 0x4200, "32k") +
            written(tail, FirmwareOffset + 0x4400, firmwareLength - 0x4400, "32k") +
            written(table, FirmwareOffset + 0x4200, SectorSize, "512") +
            written(root, LinuxOffset, LinuxPartitionSize, "32k") +
            written(boot, 0, SectorSize, "512"));
        ddSeconds.push_back(seconds);
        ok = ok && seconds >= 0;

        // The restore of that backup onto the installed player, against dd doing its I/O: the
        // reads (sector 0, the firmware area, the backup), then each write read back (sector 0,
        // the copy of the own system, the boot-table sector, the area around it, the boot-table
        // sector again, the copy's place), then the whole area read back.
        Run("sync");
        restoreSeconds.push_back(ok ? TimedRestore(backup) : -1);
        ok = ok && restoreSeconds.back() >= 0;
        const std::int64_t ownLength =
            (Le32At(original, FirmwareOffset + 0x4210) + SectorSize - 1) / SectorSize * SectorSize;
        const std::string own = directory + "/own", rest = directory + "/rest";
        ok = ok && take(own, FirmwareOffset + 0x4600, ownLength) &&
             Run(Dd("if=" + Quoted(original) + " of=" + Quoted(rest) +
                    " bs=32k iflag=skip_bytes,count_bytes skip=" +
                    std::to_string(FirmwareOffset + 0x4400) +
                    " count=" + std::to_string(PlanEnd - FirmwareOffset - 0x4400)));
        Run("sync");
        const std::int64_t copyPlace = FirmwareOffset + firmwareLength;
        const double restoreDd = Timed(
            Dd("if=" + disk + " of=" + Quoted(sector) + " bs=512 count=1") + " && " +
            Dd("if=" + disk + " of=" + Quoted(dump) +
               " bs=32k iflag=skip_bytes skip=" + std::to_string(FirmwareOffset) +
               " count=" + std::to_string(FirmwareDumpSize / TransferBlockSize)) +
            " && " + Dd("if=" + Quoted(backup) + " of=/dev/null bs=32k") +
            written(boot, 0, SectorSize, "512") + written(own, copyPlace, ownLength, "32k") +
            written(table, FirmwareOffset + 0x4200, SectorSize, "512") +
            written(head, FirmwareOffset, 0x4200, "32k") +
            written(rest, FirmwareOffset + 0x4400, PlanEnd - FirmwareOffset - 0x4400, "32k") +
            written(table, FirmwareOffset + 0x4200, SectorSize, "512") +
            written(own, copyPlace, ownLength, "32k") + " && " +
            Dd("if=" + disk + " of=/dev/null bs=32k iflag=direct,skip_bytes,count_bytes skip=" +
               std::to_string(FirmwareOffset) + " count=" + std::to_string(AreaLength)));
        ddRestoreSeconds.push_back(restoreDd);
        ok = ok && restoreDd >= 0;
        // The same install with the chosen xz image, whose file system fills the partition as the
        // carried one does: the same I/O as dd did above.
        fs::copy_file(original, player, fs::copy_options::overwrite_existing);
        Run("sync");
        std::vector<double> chosenSteps;
        chosenSeconds.push_back(ok ? TimedInstall(chosenSteps, chosenImage) : -1);
        unpackSeconds.push_back(Timed("xz -dc " + Quoted(chosenImage) + " > /dev/null"));
        ok = ok && chosenSeconds.back() >= 0 && unpackSeconds.back() >= 0;
        std::printf("round %d: install %.3f s, dd %.3f s; restore %.3f s, dd %.3f s; chosen xz "
                    "install %.3f s, unpacking %.3f s; steps (ms):",
                    round + 1, installSeconds.back(), ddSeconds.back(), restoreSeconds.back(),
                    ddRestoreSeconds.back(), chosenSeconds.back(), unpackSeconds.back());
        for (const double step : stepSeconds) {
            std::printf(" %.0f", step * 1000);
        }
        std::printf("\n");
    }

    // Start-up to the first detection: with no player attached the installer ends right after it.
    const std::string noPlayer = "SORVEX_DRIVE_DIR=" + Quoted(empty) + " ";
    std::vector<double> delivered;
    std::vector<double> linked;
    for (int run = 0; run < StartUpRuns && ok; ++run) {
        const auto start = Clock::now();
        std::system((noPlayer + Quoted(DELIVERED_INSTALLER) + " >/dev/null 2>&1").c_str());
        delivered.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        const auto middle = Clock::now();
        std::system((noPlayer + Quoted(LINKED_INSTALLER) + " >/dev/null 2>&1").c_str());
        linked.push_back(std::chrono::duration<double>(Clock::now() - middle).count());
    }
    fs::remove_all(directory);
    if (!ok) {
        std::fprintf(stderr, "install_bench: the install or a dd step failed\n");
        return 1;
    }

    const double ratio = Median(installSeconds) / Median(ddSeconds);
    const double restoreRatio = Median(restoreSeconds) / Median(ddRestoreSeconds);
    const double startUpRatio = Median(delivered) / Median(linked);
    const double chosenRatio = Median(chosenSeconds) / (Median(unpackSeconds) + Median(ddSeconds));
    std::printf(
        "median: install %.3f s, dd %.3f s, ratio (install / dd) %.3f (bar: at most 1.15)\n",
        Median(installSeconds), Median(ddSeconds), ratio);
    std::printf(
        "median: restore %.3f s, dd %.3f s, ratio (restore / dd) %.3f (bar: at most 1.15); the "
        "backup takes %llu bytes\n",
        Median(restoreSeconds), Median(ddRestoreSeconds), restoreRatio,
        static_cast<unsigned long long>(backupSize));
    std::printf("median: install with a chosen xz root image %.3f s, unpacking it to /dev/null "
                "%.3f s, ratio (install / (unpacking + dd)) %.3f (bar: at most 1.15)\n",
                Median(chosenSeconds), Median(unpackSeconds), chosenRatio);
    std::printf("start-up to first detection, median of %d: with the images (%lld bytes) %.2f ms, "
                "without them (%lld bytes) %.2f ms, ratio %.3f\n",
                StartUpRuns, static_cast<long long>(fs::file_size(DELIVERED_INSTALLER)),
                Median(delivered) * 1000, static_cast<long long>(fs::file_size(LINKED_INSTALLER)),
                Median(linked) * 1000, startUpRatio);
    // The start-up may not grow with the images: allow only the noise of a few process starts.
    return ratio <= 1.15 && restoreRatio <= 1.15 && chosenRatio <= 1.15 && startUpRatio <= 1.2 ? 0
                                                                                               : 2;
}
