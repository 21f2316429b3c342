// The version is read before anything of the boot table, since it decides where the data lie; the
// checks then follow the data from their entry to their sum, so each fault is named by the first
// thing that is wrong.
#include "layout/own_system_check.h"

#include <algorithm>

namespace sorvex {

// Validates boot-table entry 0 of a firmware area in two stages, so that the data's place can be
// known before the data are at hand. LocateOwnSystem needs only the area's first bytes and its
// full length, and settles version, type, bounds and entry point. CheckOwnSystem runs it over a
// whole area and then sums the data it located. Both write their result only on success, so after
// a problem the caller's OwnSystem is as it was.
OwnSystemProblem LocateOwnSystem(std::span<const std::uint8_t> head, std::int64_t areaLength,
                                 OwnSystem& located) {
    if (!HasFirmwareHeader(head)) {
        return OwnSystemProblem::NoHeader;
    }
    const std::uint16_t version = FirmwareVersion(head);
    if (version != FirmwareVersion3) {
        return OwnSystemProblem::NotVersion3;
    }
    constexpr auto entryEnd = static_cast<std::int64_t>(BootTableOffset + ImageEntrySize);
    // The head may be shorter than the area it opens, so the entry must fit in both before it is
    // read.
    if (areaLength < entryEnd || static_cast<std::int64_t>(head.size()) < entryEnd) {
        return OwnSystemProblem::NotAnImage;
    }
    const ImageEntry entry = ReadImageEntry(head, BootTableOffset);
    if (entry.type != AtaImageType) {
        return OwnSystemProblem::NotAnImage;
    }
    const std::int64_t dataOffset = ImageDataOffset(entry, version);
    // The sum is taken in 64 bits, so a huge length cannot wrap back inside. Data may end exactly
    // at the area's end: offset 0x4600 with 0x100 bytes passes in an area of 0x4700.
    if (dataOffset + entry.len > areaLength) {
        return OwnSystemProblem::OutsideTheArea;
    }
    // This also refuses a length of zero, as no entry point lies below it.
    if (entry.entryOffset >= entry.len) {
        return OwnSystemProblem::EntryPointOutside;
    }
    located = {entry, dataOffset};
    return OwnSystemProblem::None;
}

OwnSystemProblem CheckOwnSystem(std::span<const std::uint8_t> firmwareArea, OwnSystem& found) {
    OwnSystem located{};
    // Here the head is the whole area. The bounds must hold before the subspan below, which does
    // not check them itself.
    if (const OwnSystemProblem problem =
            LocateOwnSystem(firmwareArea, static_cast<std::int64_t>(firmwareArea.size()), located);
        problem != OwnSystemProblem::None) {
        return problem;
    }
    const std::span<const std::uint8_t> data =
        firmwareArea.subspan(static_cast<std::size_t>(located.dataOffset), located.entry.len);
    if (ByteSum(data) != located.entry.chksum) {
        return OwnSystemProblem::ChecksumMismatch;
    }
    found = located;
    return OwnSystemProblem::None;
}

std::string_view OwnSystemProblemText(OwnSystemProblem problem) {
    switch (problem) {
    case OwnSystemProblem::None:
        return "The player's own system is whole.";
    case OwnSystemProblem::NoHeader:
        return "The player's firmware has no firmware header.";
    case OwnSystemProblem::NotVersion3:
        return "The player's firmware is not of format version 3.";
    case OwnSystemProblem::NotAnImage:
        return "The player's own system is not a firmware image (no \"!ATA\").";
    case OwnSystemProblem::OutsideTheArea:
        return "The player's own system reaches past the saved firmware area.";
    case OwnSystemProblem::EntryPointOutside:
        return "The player's own system starts outside its own data.";
    case OwnSystemProblem::ChecksumMismatch:
        return "The player's own system is damaged: its checksum does not match.";
    }
    // Reached only by a value outside the enumeration; with no default case, compilers can warn
    // when a new problem has no text.
    return "";
}

std::array<std::uint8_t, ExtractedImageHeadSize> ExtractedImageHeadFor(const ImageEntry& entry) {
    // Starts zeroed, so bytes the entry does not cover stay zero. The entry goes in as given,
    // devOffset included.
    std::array<std::uint8_t, ExtractedImageHeadSize> head{};
    WriteImageEntry(head, 0, entry);
    return head;
}

} // namespace sorvex
