// The new table told to Windows through the held handle with IOCTL_DISK_UPDATE_PROPERTIES, then
// compared with the layout the disk driver reports (IOCTL_DISK_GET_DRIVE_LAYOUT_EX).
#include "platform/partition_notice.h"
#include "platform/win32/disk_number_win32.h"

#include <algorithm>
#include <winioctl.h>

namespace sorvex::platform {

namespace {

// Asks the driver to reread the drive, then judges success by the layout it reports.
// ShowNewPartitions first turns away a handle that has no disk number. It then drops the unused
// entries of the caller's table and compares the rest with what LayoutOf reads back. Both sides
// count in sectors of 512 bytes, so a reported offset of 1048576 becomes sector 2048.
constexpr LONGLONG SectorBytes = 512;

std::vector<TablePartition> LayoutOf(HANDLE drive) {
    // The structure already holds one entry, so 127 more make room for 128. A layout that does not
    // fit fails the call and gives an empty list.
    std::vector<unsigned char> buffer(sizeof(DRIVE_LAYOUT_INFORMATION_EX) +
                                      127 * sizeof(PARTITION_INFORMATION_EX));
    DWORD returned = 0;
    std::vector<TablePartition> partitions;
    if (!DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
        return partitions;
    }
    const auto* layout = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
    for (DWORD at = 0; at < layout->PartitionCount; ++at) {
        const PARTITION_INFORMATION_EX& entry = layout->PartitionEntry[at];
        // An MBR layout also reports its empty slots, with type 0; they would spoil the
        // comparison.
        if (entry.PartitionLength.QuadPart == 0 ||
            (entry.PartitionStyle == PARTITION_STYLE_MBR && entry.Mbr.PartitionType == 0)) {
            continue;
        }
        partitions.push_back({static_cast<int>(at + 1), entry.StartingOffset.QuadPart / SectorBytes,
                              entry.PartitionLength.QuadPart / SectorBytes});
    }
    return partitions;
}

// Windows numbers partitions its own way; the table's entries are compared by place and size.
bool SameExtents(std::vector<TablePartition> a, std::vector<TablePartition> b) {
    const auto byStart = [](const TablePartition& x, const TablePartition& y) {
        return x.FirstSector < y.FirstSector;
    };
    std::sort(a.begin(), a.end(), byStart);
    std::sort(b.begin(), b.end(), byStart);
    // With both ends given, lists of different lengths are unequal, so a missing or an extra
    // partition counts as a difference.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TablePartition& x, const TablePartition& y) {
                          return x.FirstSector == y.FirstSector && x.Sectors == y.Sectors;
                      });
}

} // namespace

TableNotice ShowNewPartitions(File& held, const std::vector<TablePartition>& table) {
    const auto drive = reinterpret_cast<HANDLE>(held.NativeHandle());
    if (!DiskNumberOf(drive)) {
        return TableNotice::NotADevice;
    }
    DWORD returned = 0;
    // The result is not checked, because the layout read back below decides the answer.
    DeviceIoControl(drive, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &returned,
                    nullptr);
    std::vector<TablePartition> used;
    for (const TablePartition& partition : table) {
        if (partition.Type != 0) {
            used.push_back(partition);
        }
    }
    return SameExtents(LayoutOf(drive), used) ? TableNotice::Seen : TableNotice::NotSeen;
}

} // namespace sorvex::platform
