@ Stand-in for the player's Linux kernel. It begins like the kernel image that the installer is
@ meant to carry: nine branches, the first eight being the exception vectors, the first leading
@ to byte 0x8000 and each other one 32 bytes ahead of itself. At byte 0x8000 it stops the
@ processor. It boots nothing; it lets the installer, the firmware tool and the boot loader be
@ built and tested without a real kernel.
        .syntax unified
        .arm
        .text
        .global _start
_start:
        b       kernel_start            @ bytes fe 1f 00 ea
        .rept   8
        b       . + 32
        .endr
        .rept   8                       @ where those eight land: every exception stops too
        b       kernel_start
        .endr

        .org    0x8000
kernel_start:
        msr     cpsr_c, #0xD3           @ supervisor mode, IRQ and FIQ masked
stop:
        b       stop
