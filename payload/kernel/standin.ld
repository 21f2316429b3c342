/* The kernel stand-in as one flat block from byte 0. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

SECTIONS
{
    .kernel 0 : { *(.text .data .bss .glue_7 .glue_7t .vfp11_veneer .v4_bx .iplt .rel.iplt .igot.plt) }
    .ARM.attributes 0 : { KEEP(*(.ARM.attributes)) }
}
