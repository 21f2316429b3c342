// Ejecting on Linux. Where udisks2 runs, its power-off does it the desktop's way (the desktop
// then shows the player as gone instead of warning of a disk pulled out). Otherwise the command
// goes through the held descriptor, so that no automounter can take a partition between the last
// write and the eject: the kernel's buffers and the drive's cache flushed, the medium's removal
// allowed, then START STOP UNIT with the eject bit, as a desktop's "eject" sends it.
#include "platform/drive_eject.h"
#include "platform/posix/udisks.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

std::string KernelName(dev_t device) {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::canonical(
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)),
        error);
    return error ? "" : directory.filename().string();
}

} // namespace

EjectOutcome EjectDrive(File held) {
    const int descriptor = static_cast<int>(held.NativeHandle());
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISBLK(status.st_mode)) {
        return {EjectResult::NotADevice, ""};
    }
    if (fdatasync(descriptor) != 0 || ioctl(descriptor, BLKFLSBUF) != 0) {
        return {EjectResult::Failed, std::strerror(errno)};
    }
    if (const auto drive = UdisksDriveOf(KernelName(status.st_rdev))) {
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
