// The carried payloads are hashed in memory; the root image is read from the installer's own file
// in large blocks, shared with anyone else who reads it.
#include "payload/catalogue/payload_check.h"

#include "disk/boot_sector_template.h"
#include "payload/catalogue/carried_payloads.h"
#include "payload/catalogue/content_hash.h"
#include "payload/catalogue/payload_store.h"
#include "payload/catalogue/root_images.h"
#include "platform/file.h"

#include <algorithm>
#include <vector>

namespace sorvex {

namespace {

bool RootImageIntact(const std::string& installerPath, int variant, const char* recorded) {
    platform::OpenResult installer = platform::OpenForSharedRead(installerPath);
    if (installer.error != platform::OpenError::None) {
        return false;
    }
    const std::optional<ImageRange> range = RootImageRange(variant, installer.file.Length());
    if (!range) {
        return false;
    }
    constexpr std::int64_t BlockSize = 1 << 20;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(BlockSize));
    ContentHash hash;
    for (std::int64_t at = range->start; at < range->end; at += BlockSize) {
        const std::size_t wanted = static_cast<std::size_t>(std::min(BlockSize, range->end - at));
        if (installer.file.ReadAt(at, std::span(block).first(wanted)) !=
            static_cast<std::int64_t>(wanted)) {
            return false;
        }
        hash.Add(std::span(block).first(wanted));
    }
    return hash.Hex() == recorded;
}

} // namespace

std::optional<CarriedPayload> DamagedPayload(const std::string& installerPath, int variant) {
    if (HashHex(CarriedTool()) != CarriedHashes.Tool) {
        return CarriedPayload::Tool;
    }
    if (HashHex(CarriedKernel()) != CarriedHashes.Kernel) {
        return CarriedPayload::Kernel;
    }
    if (HashHex(DecodedLoader()) != CarriedHashes.Loader) {
        return CarriedPayload::Loader;
    }
    if (HashHex(BootSectorTemplate) != CarriedHashes.BootSectorTemplate) {
        return CarriedPayload::BootSectorTemplate;
    }
    const bool japanese = variant == JapaneseImage;
    if (!RootImageIntact(installerPath, variant,
                         japanese ? CarriedHashes.JapaneseImage : CarriedHashes.EnglishImage)) {
        return japanese ? CarriedPayload::JapaneseImage : CarriedPayload::EnglishImage;
    }
    return std::nullopt;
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
