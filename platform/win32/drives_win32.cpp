// Physical drive N on Windows: "\\.\PHYSICALDRIVE<N>", or an image in the drive directory.
#include "platform/drive_directory.h"
#include "platform/drives.h"

namespace sorvex::platform {

std::string PhysicalDrivePath(int number) {
    if (const auto directory = DriveDirectory()) {
        return DriveImagePath(*directory, number);
    }
    // A number past the last drive opens with ERROR_FILE_NOT_FOUND, which is NotFound.
    return "\\\\.\\PHYSICALDRIVE" + std::to_string(number);
}

} // namespace sorvex::platform
