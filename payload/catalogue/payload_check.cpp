// The carried payloads are hashed in memory. The names are the ones every front end puts in its own
// sentence about a damaged installer.
#include "payload/catalogue/payload_check.h"

#include "disk/boot_sector_template.h"
#include "payload/catalogue/carried_payloads.h"
#include "payload/catalogue/content_hash.h"

namespace sorvex {

bool ToolIntact() {
    return HashHex(CarriedTool()) == CarriedHashes.Tool;
}

bool BootSectorTemplateIntact() {
    return HashHex(BootSectorTemplate) == CarriedHashes.BootSectorTemplate;
}

const char* PayloadName(CarriedPayload payload) {
    switch (payload) {
    case CarriedPayload::Tool:
        return "the firmware tool";
    case CarriedPayload::Kernel:
        return "the Linux kernel";
    case CarriedPayload::Loader:
        return "the boot loader";
    case CarriedPayload::BootSectorTemplate:
        return "the boot sector template";
    case CarriedPayload::EnglishImage:
        return "the English root filesystem";
    case CarriedPayload::JapaneseImage:
        return "the Japanese root filesystem";
    }
    return "";
}

} // namespace sorvex
