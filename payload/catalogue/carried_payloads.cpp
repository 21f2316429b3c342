// The build names the files to carry (SORVEX_TOOL_FILE, SORVEX_KERNEL_FILE); the assembler copies
// them byte for byte into the read-only data, between a begin and an end label.
#include "payload/catalogue/carried_payloads.h"

#define SORVEX_CARRY(label, file)                                                                  \
    asm(".pushsection .rodata\n"                                                                   \
        ".balign 16\n" label "_begin:\n"                                                           \
        ".incbin \"" file "\"\n" label "_end:\n"                                                   \
        ".popsection\n")

SORVEX_CARRY("sorvex_carried_tool", SORVEX_TOOL_FILE);
SORVEX_CARRY("sorvex_carried_kernel", SORVEX_KERNEL_FILE);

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
