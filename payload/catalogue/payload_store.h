// The catalogue of the payloads that the installer carries, and their extraction into the work
// files when the install sequence first needs them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sorvex {

// ExtractPayload's selectors; 4 is not assigned.
inline constexpr unsigned ToolPayload = 0;
inline constexpr unsigned KernelPayload = 1;
inline constexpr unsigned LoaderPayload = 2;
inline constexpr unsigned RuntimePayload = 3;
inline constexpr unsigned BootSectorPayload = 5;

// Writes the selected payload to its work file (the caller's ToolPath, KernelPath, LoaderPath or
// BootSectorPath for selectors 0, 1, 2 and 5), replacing what the file held. The tool's run-time
// library (selector 3) carries nothing, since the tool is linked statically: true, and nothing is
// written, so no file of another program under a fixed name is ever touched. An unassigned selector
// writes nothing and gives false. False, too, when the work file cannot be opened or written whole.
bool ExtractPayload(unsigned selector, const std::string& workPath);

// Writes a payload's bytes to its work file the way ExtractPayload does: false when the file
// cannot be opened or written whole.
bool WritePayload(const std::string& workPath, std::span<const std::uint8_t> bytes);

// The bytes that bringing out every payload writes, with a kernel and a loader of the lengths
// given, for making sure they fit where they go.
std::int64_t BroughtOutBytes(std::int64_t kernelBytes, std::int64_t loaderBytes);

// The loader's bytes, decoded from LoaderStore, one byte per stored value.
std::vector<std::uint8_t> DecodedLoader();

// Writes the decoded LoaderStore to the loader's work file.
bool DecodeLoader(const std::string& loaderPath);

} // namespace sorvex
