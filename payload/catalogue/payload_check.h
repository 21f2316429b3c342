// What the installer carries, the hashes its build recorded of each payload, by which an install
// tells before anything is written whether they are still what the build put in (never at
// start-up, which stays independent of the root images' size), and their names for the user.
#pragma once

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

// Whether the payloads that every install takes from the installer's own data as they are, the
// tool and the boot sector template, are still what the build put in.
bool ToolIntact();
bool BootSectorTemplateIntact();

// The payload as the user is told of it ("the Linux kernel", ...).
const char* PayloadName(CarriedPayload payload);

} // namespace sorvex
