// The detection test's system knowledge on Windows, under Wine.
#include "platform/file.h"
#include "tests/fixtures/bytes.h"
#include "tests/player/system_drives.h"

#include <algorithm>

namespace sorvex::fixtures {

std::shared_ptr<void> MakeRefusedDrive(const std::string& path) {
    Bytes sector(512, 0);
    std::copy_n("iPod", 4, sector.begin() + 71);
    WriteFile(path, sector);
    auto holder = std::make_shared<platform::OpenResult>(platform::OpenForExclusiveRead(path));
    return holder->error == platform::OpenError::None ? holder : nullptr;
}

// Windows keeps its named pipes in a namespace of their own, never among a directory's files.
bool MakePipe(const std::string&) {
    return false;
}

void OpenPipeForWriting(const std::string&) {}

std::optional<SystemDrives> KnownSystemDrives() {
    return SystemDrives{"\\\\.\\PHYSICALDRIVE", "\\\\.\\PHYSICALDRIVE0"};
}

} // namespace sorvex::fixtures
