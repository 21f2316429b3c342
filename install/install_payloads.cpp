// The carried root images lie at the end of the installer's own file, counted back from it, so
// their place is known only once the file's length is: it is looked at once, when the value is
// made, and a file that is unreadable or does not carry both images is said at the install's
// CheckRootImages step. The root image is hashed as it is read, in large blocks.
#include "install/install_payloads.h"

#include "payload/catalogue/carried_payloads.h"
#include "payload/catalogue/content_hash.h"
#include "payload/catalogue/payload_check.h"
#include "payload/catalogue/payload_store.h"
#include "payload/catalogue/root_images.h"
#include "platform/file.h"
#include "player/transfers.h"

#include <algorithm>
#include <span>

namespace sorvex {

namespace {

bool RootImageIntact(const RootImageSource& image) {
    if (image.Held) {
        return image.Range && image.Range->start >= 0 &&
               image.Range->end <= static_cast<std::int64_t>(image.Held->size()) &&
               HashHex(std::span(*image.Held)
                           .subspan(static_cast<std::size_t>(image.Range->start),
                                    static_cast<std::size_t>(image.Range->end -
                                                             image.Range->start))) == image.Hash;
    }
    platform::OpenResult file = platform::OpenForSharedRead(image.Path);
    if (file.error != platform::OpenError::None || !image.Range) {
        return false;
    }
    constexpr std::int64_t BlockSize = 1 << 20;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(BlockSize));
    ContentHash hash;
    for (std::int64_t at = image.Range->start; at < image.Range->end; at += BlockSize) {
        const auto wanted = static_cast<std::size_t>(std::min(BlockSize, image.Range->end - at));
        if (file.file.ReadAt(at, std::span(block).first(wanted)) !=
            static_cast<std::int64_t>(wanted)) {
            return false;
        }
        hash.Add(std::span(block).first(wanted));
    }
    return hash.Hex() == image.Hash;
}

} // namespace

InstallPayloads CarriedInstallPayloads(const std::string& installerPath, bool japanese) {
    const std::span<const std::uint8_t> kernel = CarriedKernel();
    InstallPayloads payloads{
        {{kernel.begin(), kernel.end()}, CarriedHashes.Kernel, PayloadName(CarriedPayload::Kernel)},
        {DecodedLoader(), CarriedHashes.Loader, PayloadName(CarriedPayload::Loader)},
        RootImageSource{}};
    RootImageSource& image = *payloads.RootImage;
    image.Path = installerPath;
    image.Hash = japanese ? CarriedHashes.JapaneseImage : CarriedHashes.EnglishImage;
    image.Name =
        PayloadName(japanese ? CarriedPayload::JapaneseImage : CarriedPayload::EnglishImage);
    const RootImagesProblem problem = CheckRootImages(installerPath);
    image.Readable = problem != RootImagesProblem::FileUnreadable;
    if (problem == RootImagesProblem::None) {
        image.Range =
            RootImageRange(japanese ? JapaneseImage : EnglishImage, FileLengthOf(installerPath));
    }
    return payloads;
}

std::optional<std::string> DamagedPayload(const InstallPayloads& payloads) {
    if (!ToolIntact()) {
        return PayloadName(CarriedPayload::Tool);
    }
    for (const PayloadBytes* payload : {&payloads.Kernel, &payloads.Loader}) {
        if (HashHex(payload->Bytes) != payload->Hash) {
            return payload->Name;
        }
    }
    if (!BootSectorTemplateIntact()) {
        return PayloadName(CarriedPayload::BootSectorTemplate);
    }
    if (payloads.RootImage && !RootImageIntact(*payloads.RootImage)) {
        return payloads.RootImage->Name;
    }
    return std::nullopt;
}

} // namespace sorvex
