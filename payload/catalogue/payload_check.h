// Whether what the installer carries is what the build put in: each payload's hash against the one
// the build recorded, checked before anything is written (never at start-up, which stays
// independent of the root images' size).
#pragma once

#include <optional>
#include <string>

namespace sorvex {

// The hashes the build recorded, as 32 hexadecimal digits each.
struct RecordedHashes {
    const char* Tool;
    const char* Kernel;
    const char* Loader;
    const char* BootSectorTemplate;
    const char* EnglishImage;
    const char* JapaneseImage;
};

extern const RecordedHashes CarriedHashes;

enum class CarriedPayload { Tool, Kernel, Loader, BootSectorTemplate, EnglishImage, JapaneseImage };

// The first payload that differs from what the build recorded, of those an install carries onto
// the player: the tool, the kernel, the loader, the template, and the root image of the variant
// (EnglishImage or JapaneseImage) read from the installer's file. Nothing when all are intact;
// a root image that cannot be read counts as damaged.
std::optional<CarriedPayload> DamagedPayload(const std::string& installerPath, int variant);

// The payload as the user is told of it ("the Linux kernel", ...).
const char* PayloadName(CarriedPayload payload);

} // namespace sorvex
