// Whether a drive is in use on Linux. A disk image is in use while another opener holds its lock.
// A block device is in use while one of its partitions (or the disk itself) is mounted, or while
// the kernel refuses an exclusive open of it: a mounted file system, swap, device-mapper, RAID and
// every other exclusive opener all claim the device that way. Partitioning tools and our own
// installers also take an advisory lock on the whole disk's node, which a shared lock would meet.
#include "platform/drive_use.h"
#include "platform/linux/block_device_use.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sorvex::platform {

namespace {

class Probe {
  public:
    explicit Probe(int descriptor) : descriptor_(descriptor) {}
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    int Descriptor() const { return descriptor_; }

  private:
    int descriptor_;
};

// Only a refused shared lock counts: a shared lock held elsewhere is someone merely reading. A
// path that cannot be opened (no rights) says nothing of other programs.
bool LockedByAnother(const std::string& path) {
    const Probe probe(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return probe.Descriptor() >= 0 && flock(probe.Descriptor(), LOCK_SH | LOCK_NB) != 0 &&
           errno == EWOULDBLOCK;
}

// Any other failure (no rights, no such node) says nothing of other programs.
bool ClaimedByAnother(const std::string& path) {
    const Probe probe(open(path.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC));
    return probe.Descriptor() < 0 && errno == EBUSY;
}

std::string DeviceNumber(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::string MountTable() {
    std::ifstream in("/proc/self/mountinfo");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Mounts and holders are public knowledge, read without any right to the device itself.
DriveUse BlockDeviceUse(const std::string& drivePath, dev_t device) {
    const std::string disk = DeviceNumber(device);
    const std::string diskDirectory = "/sys/dev/block/" + disk;
    const std::vector<BlockPartition> partitions = PartitionsIn(diskDirectory);
    const std::string mounts = MountTable();
    for (const BlockPartition& partition : partitions) {
        if (const auto mountPoint = MountPointIn(mounts, partition.Device)) {
            return {true, DevicePathOf(partition.Name), *mountPoint};
        }
    }
    if (const auto mountPoint = MountPointIn(mounts, disk)) {
        return {true, drivePath, *mountPoint};
    }
    for (const BlockPartition& partition : partitions) {
        if (partition.HasHolders) {
            return {true, DevicePathOf(partition.Name), ""};
        }
    }
    // A claimed partition makes the kernel refuse the whole disk's exclusive open, so the
    // partitions are only probed once the disk says that something is held. A claim on the whole
    // disk makes it refuse every partition's as well: only some partitions refused, and not all,
    // name which of them is held.
    if (!ClaimedByAnother(drivePath) && !LockedByAnother(drivePath) && !HasHolders(diskDirectory)) {
        return {};
    }
    std::vector<std::string> claimed;
    for (const BlockPartition& partition : partitions) {
        if (ClaimedByAnother(DevicePathOf(partition.Name))) {
            claimed.push_back(DevicePathOf(partition.Name));
        }
    }
    if (!claimed.empty() && claimed.size() < partitions.size()) {
        return {true, claimed.front(), ""};
    }
    return {true, drivePath, ""};
}

} // namespace

DriveUse DriveInUse(const std::string& drivePath) {
    struct stat status {};
    if (stat(drivePath.c_str(), &status) != 0) {
        return {};
    }
    if (S_ISBLK(status.st_mode)) {
        return BlockDeviceUse(drivePath, status.st_rdev);
    }
    if (S_ISREG(status.st_mode) && LockedByAnother(drivePath)) {
        return {true, drivePath, ""};
    }
    return {};
}

} // namespace sorvex::platform
