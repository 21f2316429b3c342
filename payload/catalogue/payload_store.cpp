// Payloads go out through buffered "wb" streams, the way the installer writes every payload; a
// stream that fails to open is never written through, and a short write or close is a failure.
#include "payload/catalogue/payload_store.h"

#include "LoaderStore.h"
#include "disk/boot_sector_template.h"
#include "payload/catalogue/carried_payloads.h"
#include "platform/native_path.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace sorvex {

bool WritePayload(const std::string& workPath, std::span<const std::uint8_t> bytes) {
    if (workPath.empty()) {
        return false;
    }
    std::ofstream file(platform::NativePath(workPath), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

bool ExtractPayload(unsigned selector, const std::string& workPath) {
    switch (selector) {
    case ToolPayload:
        return WritePayload(workPath, CarriedTool());
    case KernelPayload:
        return WritePayload(workPath, CarriedKernel());
    case LoaderPayload:
        return DecodeLoader(workPath);
    case RuntimePayload:
        return true;
    case BootSectorPayload:
        return WritePayload(workPath, BootSectorTemplate);
    default:
        return false;
    }
}

std::int64_t BroughtOutBytes(std::int64_t kernelBytes, std::int64_t loaderBytes) {
    return static_cast<std::int64_t>(CarriedTool().size() + BootSectorTemplate.size()) +
           kernelBytes + loaderBytes;
}

std::vector<std::uint8_t> DecodedLoader() {
    std::vector<std::uint8_t> loader(LoaderStoreLength);
    for (std::size_t i = 0; i < LoaderStoreLength; ++i) {
        loader[i] = DecodeLoaderValue(LoaderStore[i]);
    }
    return loader;
}

bool DecodeLoader(const std::string& loaderPath) {
    return WritePayload(loaderPath, DecodedLoader());
}

} // namespace sorvex
