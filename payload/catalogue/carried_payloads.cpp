// The carried payloads, as the labels of carried_payloads.S bound them.
#include "payload/catalogue/carried_payloads.h"

// The labels' names are fixed with asm labels, so no platform's symbol decoration gets between.
extern const std::uint8_t ToolBegin[] asm("sorvex_carried_tool_begin");
extern const std::uint8_t ToolEnd[] asm("sorvex_carried_tool_end");
extern const std::uint8_t KernelBegin[] asm("sorvex_carried_kernel_begin");
extern const std::uint8_t KernelEnd[] asm("sorvex_carried_kernel_end");

namespace sorvex {

std::span<const std::uint8_t> CarriedTool() {
    return {ToolBegin, ToolEnd};
}

std::span<const std::uint8_t> CarriedKernel() {
    return {KernelBegin, KernelEnd};
}

} // namespace sorvex
