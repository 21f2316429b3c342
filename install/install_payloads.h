// What an install puts on the player, as one value: the kernel and the loader the new firmware is
// built with, and where the root image is read from. Each comes with the hash it is held to before
// the first write, so the install run takes the value as it is and never asks where it came from:
// the installer's own payloads are one way of making it, files that the user names another.
#pragma once

#include "disk/image_range.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvex {

struct PayloadBytes {
    std::vector<std::uint8_t> Bytes;
    // As recorded when the payload was made: 32 hexadecimal digits.
    std::string Hash;
    // The payload as the user is told of it: its name, or the file it was read from.
    std::string Name;
};

struct RootImageSource {
    // The file the image is read from, shared with anyone else who reads it; or, when Held is
    // set, the file it was read from before the install.
    std::string Path;
    // The image itself, read and checked whole before the install; nothing when it is read from
    // Path during the install.
    std::shared_ptr<const std::vector<std::uint8_t>> Held;
    // Whether that file could be read.
    bool Readable = false;
    // Where in the file (or in Held) the image lies; nothing when the file does not hold it where
    // it should.
    std::optional<ImageRange> Range;
    // The image's hash as recorded when it was made; after it is written, the player is read back
    // and held to it too.
    std::string Hash;
    // The image as the user is told of it.
    std::string Name;
};

struct InstallPayloads {
    // Started when "rew" is held.
    PayloadBytes Kernel;
    // Ends the new firmware; it is also what tells this installer's firmware on a player.
    PayloadBytes Loader;
    // Nothing: the root filesystem that the player's Linux partition holds stays, and only the
    // firmware is written.
    std::optional<RootImageSource> RootImage;
};

// The payloads the installer carries: the kernel and the loader from its own data, and the root
// image of the language from its own file at installerPath, which ends with the English and then
// the Japanese image.
InstallPayloads CarriedInstallPayloads(const std::string& installerPath, bool japanese);

// The first payload that differs from its hash, as the user is told of it: the firmware tool, the
// kernel, the loader, the boot sector template, then the root image, read whole from its file
// (one that cannot be read counts as damaged). Nothing when all are intact.
std::optional<std::string> DamagedPayload(const InstallPayloads& payloads);

} // namespace sorvex
