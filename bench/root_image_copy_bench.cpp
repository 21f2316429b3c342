// Copies one root image (32,901,120 bytes) from the end of an installer-like file into the Linux
// partition of a fresh disk image, once through WriteRootImage on the held disk and once with
// dd bs=32k oflag=direct,dsync into another fresh image on the same file system, and prints the
// ratio of the times (ours / dd). Rounds alternate; the median of each side counts.
// usage: root_image_copy_bench [DIRECTORY [ROUNDS]]   (default: $TMPDIR or /tmp, 3 rounds)
#include "disk/disk_map.h"
#include "player/transfers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t DiskSize = 64 * 1024 * 1024;

// The fixed seed gives the same bytes on every run. The file is headLength bytes and then room for
// two root images: with 3,511,296 that makes 69,313,536 bytes, written as 66 full blocks and a
// last one of 107,520.
void MakeInstaller(const std::string& path, std::int64_t headLength) {
    std::mt19937 random(2004);
    std::vector<char> block(1 << 20);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (std::int64_t left = headLength + 2 * sorvex::LinuxPartitionSize; left > 0;) {
        std::generate(block.begin(), block.end(), [&] { return static_cast<char>(random()); });
        const std::int64_t count =
            std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()));
        file.write(block.data(), count);
        left -= count;
    }
}

// Removing the file first means no round writes over blocks that an earlier one allocated; the
// resize then gives an image that reads as zeros throughout.
void FreshDisk(const std::string& path) {
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary);
    std::filesystem::resize_file(path, DiskSize);
}

// Inside single quotes the shell takes everything literally but the quote itself, so each one
// closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes its own copy to sort, leaving the caller's rounds in order. The list must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool SameLinuxPartition(const std::string& first, const std::string& second) {
    std::ifstream a(first, std::ios::binary);
    std::ifstream b(second, std::ios::binary);
    std::vector<char> bytesA(sorvex::LinuxPartitionSize);
    std::vector<char> bytesB(sorvex::LinuxPartitionSize);
    a.seekg(sorvex::LinuxOffset);
    b.seekg(sorvex::LinuxOffset);
    a.read(bytesA.data(), sorvex::LinuxPartitionSize);
    b.read(bytesB.data(), sorvex::LinuxPartitionSize);
    // A short read sets the stream's fail state, so a truncated image counts as different instead
    // of matching on the buffers' leftover zeros.
    return a && b && bytesA == bytesB;
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string parent = argc > 1 ? argv[1] : (tmp != nullptr && *tmp ? tmp : "/tmp");
    // atoi gives 0 for text that is no number; the floor of 1 keeps at least one round for Median
    // to work on.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // The random suffix gives the run a subdirectory of its own, so that remove_all at the end
    // does not take the parent with it.
    const std::string directory =
        parent + "/sorvex-bench-" + std::to_string(std::random_device()());
    std::filesystem::create_directories(directory);
    const std::string installer = directory + "/installer";
    const std::string ours = directory + "/drive0.img";
    const std::string theirs = directory + "/dd.img";

    MakeInstaller(installer, 3'511'296);
    const std::int64_t length = sorvex::FileLengthOf(installer);
    const sorvex::ImageRange japanese{length - sorvex::LinuxPartitionSize, length};
    // The *_bytes flags make skip, count and seek count bytes instead of 32 KiB blocks, which
    // neither the partition's offset (251 blocks and 512 bytes) nor its size (1,004 blocks and
    // 2,048 bytes) fills evenly. Without conv=notrunc dd would cut the image off at the seek
    // position before writing.
    const std::string dd =
        "dd if=" + Quoted(installer) + " of=" + Quoted(theirs) +
        " bs=32k iflag=skip_bytes,count_bytes skip=" + std::to_string(japanese.start) +
        " count=" + std::to_string(sorvex::LinuxPartitionSize) +
        " oflag=direct,dsync,seek_bytes seek=" + std::to_string(sorvex::LinuxOffset) +
        " conv=notrunc status=none";
    std::printf("directory: %s\ndd: %s\n", directory.c_str(), dd.c_str());

    std::vector<double> oursSeconds;
    std::vector<double> ddSeconds;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        FreshDisk(ours);
        auto start = Clock::now();
        {
            // Held as an install holds the player: the open counts, as dd's own does.
            sorvex::PlayerDrive drive;
            drive.Path = ours;
            sorvex::platform::OpenResult held = sorvex::HoldPlayer(drive);
            // WriteRootImage's result is negated: one that tests true means the copy failed.
            ok = held.error == sorvex::platform::OpenError::None &&
                 !sorvex::WriteRootImage(installer, japanese, held.file);
        }
        // Read after the block closes, so whatever drive and held do when destroyed is part of the
        // time.
        oursSeconds.push_back(Seconds(start));

        FreshDisk(theirs);
        start = Clock::now();
        ok = ok && std::system(dd.c_str()) == 0;
        ddSeconds.push_back(Seconds(start));
        // Compared once both clocks have been read, so these reads count for neither side.
        ok = ok && SameLinuxPartition(ours, theirs);
        std::printf("round %d: ours %.3f s, dd %.3f s\n", round + 1, oursSeconds.back(),
                    ddSeconds.back());
    }
    // Done before the check of ok, so a failed run cleans up its images too.
    std::filesystem::remove_all(directory);
    if (!ok) {
        std::fprintf(stderr, "root_image_copy_bench: a copy failed or the results differ\n");
        return 1;
    }
    const double ratio = Median(oursSeconds) / Median(ddSeconds);
    std::printf("median: ours %.3f s, dd %.3f s, ratio (ours / dd) %.3f (bar: at most 1.10)\n",
                Median(oursSeconds), Median(ddSeconds), ratio);
    // Exit status 0 means within the bar, 2 too slow, 1 a failed copy: medians of 2.1 s and 2.0 s
    // give 1.05 and pass.
    return ratio <= 1.10 ? 0 : 2;
}
