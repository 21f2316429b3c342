// The steps of an install, and of a restore, in the order they run. Up to CheckPlayerUnchanged
// (PlanRestoreOrder) the player is only read.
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
    CheckOwnSystem,       // the player's own system in that area is whole; on a player that
                          // carries this installer's firmware, the system inside it (or in the
                          // player's backup) is the one carried over
    RunTool,              // the firmware tool splits out the player's system (which must be the
                          // bytes checked) and builds the new firmware
    CheckNewFirmware,     // built, well formed, and no larger than the firmware partition
    PlanWriteOrder,       // an order of writes after each of which the player still starts its
                          // own system, whenever the writing stops
    KeepBackup,           // everything the install changes, read from the player into a kept
                          // backup file, durable and read back
    CheckPlayerUnchanged, // sector 0 and the backed-up area are still what was read
    StageFirmware,        // the first write to the player: a whole copy of the new master image
                          // where neither firmware lies, read back
    StartStagedFirmware,  // one sector: the boot table starts that copy
    WriteFirmware,        // the new firmware in its place, all but its boot-table sector
    StartNewFirmware,     // one sector: the boot table starts the new firmware
    RemoveWorkFiles,
    WriteRootImage,  // over the staged copy, read back
    WriteBootSector, // the new partition table, last: until it is written the player's own
                     // table stands, and no desktop sees an empty Linux partition

    // A restore: ChooseBackup, HoldPlayer, then the others. The backup's table goes first or last,
    // as its order says.
    ChooseBackup,        // the backup named, or the newest of this player; a regular file of a
                         // backup's size, read whole and held to its hash before the hold
    CheckRestoreWrites,  // the backup is of the held player, and what it would write passes the
                         // checks an install's writes pass: a sector 0 and a firmware area that
                         // start this player's own system
    PlanRestoreOrder,    // an order of writes after each of which the player starts its own system
    RestoreTable,        // the backup's sector 0
    StageOwnSystem,      // a copy of the backup's own system where neither firmware lies
    StartStagedSystem,   // one sector: the boot table starts that copy
    RestoreFirmwareArea, // the backup's bytes around the boot-table sector and the copy
    StartOwnFirmware,    // one sector: the backup's own boot table
    RestoreCopyPlace,    // the backup's bytes where the copy was
};

} // namespace sorvex
