/* Layout of the boot loader's flat binary: the entry at byte 0, bytes 0x100 to 0x1C7 free for the
   loader table that the firmware tool writes into its copy, then the code and, last, the stack.
   The loader runs wherever it is loaded, so it may hold no initialised or zeroed data, no
   global offset table and no relocation: the link fails if any of them appears. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

LoaderTableStart = 0x100;
LoaderTableEnd = 0x1C8; /* five entries of 40 bytes */
StackSize = 512;

SECTIONS
{
    .loader 0 : {
        KEEP(*(.text.start))
        __start_code_end = .;
        . = LoaderTableStart;
        . = LoaderTableEnd;
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
        . = ALIGN(8);
        . += StackSize;
        __stack_top = .;
    }
    __loader_size = SIZEOF(.loader);
    __stack_offset = __stack_top - ADDR(.loader);

    .data : { __data_start = .; *(.data .data.* .sdata .sdata.*) __data_end = .; }
    .bss : { __bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) __bss_end = .; }
    .got : { __got_start = .; *(.got .got.* .igot .igot.* .plt .iplt) __got_end = .; }
    .rel : { __rel_start = .; *(.rel.* .rela.*) __rel_end = .; }

    .ARM.attributes 0 : { KEEP(*(.ARM.attributes)) }
    /DISCARD/ : { *(.ARM.exidx .ARM.exidx.* .ARM.extab .ARM.extab.* .comment .note .note.*) }
}

ASSERT(__start_code_end <= LoaderTableStart, "the start code runs into the loader table")
ASSERT(__data_end == __data_start, "the loader must hold no .data: it runs wherever it is loaded")
ASSERT(__bss_end == __bss_start, "the loader must hold no .bss: it runs wherever it is loaded")
ASSERT(__got_end == __got_start, "the loader must need no GOT: it runs wherever it is loaded")
ASSERT(__rel_end == __rel_start, "the loader must need no relocation: it runs wherever it is loaded")
