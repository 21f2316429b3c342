// The check of the firmware that the tool built, made before it may go to the player.
#pragma once

#include <string>

namespace sorvex {

enum class NewFirmwareCheck {
    Good,
    Missing,       // absent, unreadable or empty
    TooLarge,      // longer than the firmware partition (8,193,024 bytes)
    NoHeader,      // no "]ih[" at byte 0x100
    NotVersion3,   // the format version at 0x10A is not 3
    MasterOutside, // the boot table's first entry points at data beyond the file's end
};

NewFirmwareCheck CheckNewFirmware(const std::string& path);

} // namespace sorvex
