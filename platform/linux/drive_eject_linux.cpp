// Ejecting on Linux. Where udisks2 runs, its power-off does it the desktop's way (the desktop
// then shows the player as gone instead of warning of a disk pulled out). Otherwise the command
// goes through the held descriptor, so that no automounter can take a partition between the last
// write and the eject: the kernel's buffers and the drive's cache flushed, the medium's removal
// allowed, then START STOP UNIT with the eject bit, as a desktop's "eject" sends it. Dropping the
// kernel's buffers (BLKFLSBUF) is root's; a program that runs as the user only flushes, which is
// what makes the writes durable.
#include "platform/drive_eject.h"
#include "platform/linux/disk_channel.h"
#include "platform/linux/udisks.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvex::platform {

namespace {

using Command = std::array<unsigned char, 6>;

constexpr Command AllowMediumRemoval{0x1E, 0, 0, 0, 0, 0};
constexpr Command StopAndEject{0x1B, 0, 0, 0, 0x02, 0};

// 0 when the drive took the command; otherwise an errno, or EIO for a drive that answered with
// an error status.
int Send(int descriptor, Command command) {
    std::array<unsigned char, 32> sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = static_cast<unsigned char>(command.size());
    io.cmdp = command.data();
    io.dxfer_direction = SG_DXFER_NONE;
    io.mx_sb_len = static_cast<unsigned char>(sense.size());
    io.sbp = sense.data();
    io.timeout = 10000;
    if (ioctl(descriptor, SG_IO, &io) != 0) {
        return errno;
    }
    return io.status == 0 && io.host_status == 0 && (io.driver_status & 0x0F) == 0 ? 0 : EIO;
}

} // namespace

EjectOutcome EjectDrive(File held) {
    const int descriptor = static_cast<int>(held.NativeHandle());
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISBLK(status.st_mode)) {
        return {EjectResult::NotADevice, ""};
    }
    if (fdatasync(descriptor) != 0 ||
        (!DisksThroughUdisks() && ioctl(descriptor, BLKFLSBUF) != 0)) {
        return {EjectResult::Failed, std::strerror(errno)};
    }
    if (const auto drive = UdisksDriveOf(BlockDeviceName(status.st_rdev))) {
        held = File();
        const UdisksReply reply = UdisksPowerOff(*drive);
        if (reply.Answer == UdisksAnswer::Done) {
            return {EjectResult::Ejected, ""};
        }
        return {EjectResult::Failed, reply.Message};
    }
    Send(descriptor, AllowMediumRemoval);
    if (const int error = Send(descriptor, StopAndEject)) {
        return {EjectResult::Failed, error == ENOTTY || error == EINVAL
                                         ? "the drive takes no eject command"
                                         : std::strerror(error)};
    }
    return {EjectResult::Ejected, ""};
}

} // namespace sorvex::platform
