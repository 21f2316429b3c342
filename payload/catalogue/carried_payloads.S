/* The tool and the kernel, carried whole: the assembler copies the files that the build names
   (SORVEX_TOOL_FILE, SORVEX_KERNEL_FILE) into read-only data, between a begin and an end label.
   The sections are the object format's own, from the include directory the build chose. */
#include "sections.inc"

        .globl  sorvex_carried_tool_begin, sorvex_carried_tool_end
        .globl  sorvex_carried_kernel_begin, sorvex_carried_kernel_end

        .balign 16
sorvex_carried_tool_begin:
        .incbin SORVEX_TOOL_FILE
sorvex_carried_tool_end:

        .balign 16
sorvex_carried_kernel_begin:
        .incbin SORVEX_KERNEL_FILE
sorvex_carried_kernel_end:
