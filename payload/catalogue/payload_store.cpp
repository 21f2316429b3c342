// Payloads go out through buffered "wb" streams, the way the installer writes every payload; a
// stream that fails to open is never written through, and a short write or close is a failure.
#include "payload/catalogue/payload_store.h"

#include "LoaderStore.h"
#include "layout/boot_sector_template.h"
#include "payload/catalogue/carried_payloads.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace sorvex {

namespace {

bool WriteWorkFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (path.empty()) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

bool ExtractPayload(unsigned selector, const WorkFiles& files) {
    switch (selector) {
    case ToolPayload:
        return WriteWorkFile(files.ToolPath, CarriedTool());
    case KernelPayload:
        return WriteWorkFile(files.KernelPath, CarriedKernel());
    case LoaderPayload:
        return DecodeLoader(files);
    case RuntimePayload:
        return true;
    case BootSectorPayload:
        return WriteWorkFile(files.BootSectorPath, BootSectorTemplate);
    default:
        return false;
    }
}

bool DecodeLoader(const WorkFiles& files) {
    std::vector<std::uint8_t> loader(LoaderStoreLength);
    for (std::size_t i = 0; i < LoaderStoreLength; ++i) {
        loader[i] = DecodeLoaderValue(LoaderStore[i]);
    }
    return WriteWorkFile(files.LoaderPath, loader);
}

} // namespace sorvex
