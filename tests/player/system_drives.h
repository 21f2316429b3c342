// What the detection test must know of the system it runs on: how a drive can exist and still be
// refused to detection's shared open, and what a scan of the machine's own drives meets.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace sorvex::fixtures {

// Makes at path a drive with the player's signature that detection's open is refused, in this
// system's way: a link that loops (Linux), an image that another program holds exclusively
// (Windows). The refusal lasts while the returned object lives.
std::shared_ptr<void> MakeRefusedDrive(const std::string& path);

struct SystemDrives {
    // What every path of the machine's own drives begins with.
    std::string PathPrefix;
    // A drive that a scan without a drive directory must pass over: Wine's first physical drive
    // opens and then fails every read.
    std::string FailsEveryRead;
};

// A named pipe at path, where the system keeps pipes among files (POSIX); false elsewhere.
bool MakePipe(const std::string& path);
// Opens the pipe for writing and closes it again, which ends a reader's wait for a writer.
void OpenPipeForWriting(const std::string& path);

// Empty where nothing of the machine's drives is certain.
std::optional<SystemDrives> KnownSystemDrives();

} // namespace sorvex::fixtures
