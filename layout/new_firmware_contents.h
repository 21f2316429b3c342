// The check of a firmware just built by the tool against what went into it, so that a build that
// lost or mixed up the player's own system or the kernel is refused before it reaches the disk.
#pragma once

#include "disk/firmware_format.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace sorvex {

enum class NewFirmwareProblem {
    None,
    Missing,            // the tool left no bytes
    TooLarge,           // longer than the firmware partition (8,193,024 bytes)
    NoHeader,           // no "]ih[" at 0x100
    NotVersion3,        // the format version at 0x10A is not 3
    MasterOutside,      // boot-table entry 0 is missing, is not "!ATA", or its data pass the end
    MasterChecksum,     // the byte sum of the master's data is not its chksum
    LoaderTableOutside, // the loader's table of two entries does not lie in the master's data
    SystemNotImage0,    // table entry 0 is not the own system's entry (all but devOffset)
    KernelNotImage1,    // table entry 1 is not "!ATA" with the kernel's length and byte sum
    ImageOutsideMaster, // the data of table entry 0 or 1 do not lie in the master's data
    ImageChecksum,      // the system's data do not sum to its chksum, or the kernel's bytes differ
};

// newFirmware: the whole file the tool built (a caller that reads it may stop one byte past the
// firmware partition's size: that is already TooLarge); ownSystem: boot-table entry 0 of the
// player's old firmware, as CheckOwnSystem found it; kernel: the bytes given to the tool as the raw
// image.
NewFirmwareProblem CheckNewFirmwareContents(std::span<const std::uint8_t> newFirmware,
                                            const ImageEntry& ownSystem,
                                            std::span<const std::uint8_t> kernel);

// One English line saying what is wrong with the new firmware.
std::string_view NewFirmwareProblemText(NewFirmwareProblem problem);

} // namespace sorvex
