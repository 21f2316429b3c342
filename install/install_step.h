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
    PlanWriteOrder,       // an order of writes after each of which the player still starts its
                          // own system, whenever the writing stops
    CheckPlayerUnchanged, // sector 0 and the firmware area are still what was read
    StageFirmware,        // the first write to the player: a whole copy of the new master image
                          // where neither firmware lies, read back
    StartStagedFirmware,  // one sector: the boot table starts that copy
    WriteFirmware,        // the new firmware in its place, all but its boot-table sector
    StartNewFirmware,     // one sector: the boot table starts the new firmware
    RemoveWorkFiles,
    WriteRootImage,       // over the staged copy, read back
    WriteBootSector,      // the new partition table, last: until it is written the player's own
                          // table stands, and no desktop sees an empty Linux partition
};

} // namespace sorvex
