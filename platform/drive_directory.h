// Drives stood in for by disk images, for tests, demonstrations and preparing an image.
#pragma once

#include <optional>
#include <string>

namespace sorvex::platform {

// The directory named by SORVEX_DRIVE_DIR, when it is set and not empty.
std::optional<std::string> DriveDirectory();

// DIR/drive<N>.img.
std::string DriveImagePath(const std::string& directory, int number);

} // namespace sorvex::platform
