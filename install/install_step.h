// The steps of an install in the order they run. Up to CheckPlayerUnchanged the player is only read.
#pragma once

namespace sorvex {

enum class InstallStep {
    HoldPlayer,           // the player is opened exclusively and found to be the one checked
    CheckRootImages,      // the installer's file carries both root images
    CheckPayloads,        // what it carries onto the player is what its build put in
    NameWorkFiles,        // the work files are named, with room for what they will hold
    PrepareBootSector,    // the template with the player's own music position
    CheckPlayerTable,     // the player's own partition table fits the plan
    SaveFirmwareArea,     // read into memory and saved to its work file
    CheckOwnSystem,       // the player's own system in that area is whole
    RunTool,              // the firmware tool splits out the player's system (which must be the
                          // bytes checked) and builds the new firmware
    CheckNewFirmware,     // built, well formed, and no larger than the firmware partition
    CheckPlayerUnchanged, // sector 0 and the firmware area are still what was read
    WriteBootSector,      // the first write to the player
    WriteFirmware,
    RemoveWorkFiles,
    WriteRootImage,
};

} // namespace sorvex
