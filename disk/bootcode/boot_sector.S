/* The boot sector template that the installer writes to the player's sector 0: the player's
   own boot record header, our boot code, the partition plan and the signature. A PC that tries
   to start from the player runs this sector; the code says the disk cannot start a PC, on the
   screen and on the first serial port, waits for a key and hands back to the BIOS, which then
   tries its next boot device. */
        .code16
        .intel_syntax noprefix
        .section .text
        .globl start
start:
/* Header, bytes 0 to 89, stored as the player keeps it. Its first bytes are no jump, so the
   processor runs the whole header as instructions and arrives at byte 89 in the middle of one. */
        .byte 0x3A, 0x9C, 0x28                  /* jump field */
        .ascii "MSDOS5.0"                       /* OEM name */
        .byte 0x02, 0x00                        /* bytes per sector */
        .byte 0x08                              /* sectors per cluster */
        .byte 0x00, 0x02                        /* reserved sectors */
        .byte 0x02                              /* number of FATs */
        .byte 0x00, 0x00                        /* root directory entries */
        .byte 0x00, 0x00                        /* 16-bit total sectors */
        .byte 0xF8                              /* media descriptor */
        .byte 0x00, 0x00                        /* 16-bit FAT size */
        .byte 0x3F, 0x00                        /* sectors per track */
        .byte 0xFF, 0x00                        /* heads */
        .byte 0x00, 0x00, 0x00, 0x00            /* hidden sectors */
        .byte 0xFF, 0xD5, 0x29, 0x01            /* 32-bit total sectors */
        .fill 28, 1, 0x00                       /* FAT32 fields, all zero */
        .byte 0x03                              /* drive number */
        .byte 0x00                              /* reserved */
        .byte 0x29                              /* extended boot signature */
        .byte 0x52, 0x36, 0x8B, 0xA8            /* volume serial number */
        .byte 0x69, 0x50, 0x6F, 0x64, 0x00, 0x4D, 0x45, 0x20, 0x20, 0x20, 0x20 /* "iPod" label */
        .ascii "FAT32   "                       /* file system type */

/* Byte 89 (0x20) is an "and" that takes byte 90 as its operand byte: 0xC0 makes it "and al, al",
   which touches no memory. */
        .org 90
        .byte 0xC0
boot:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 0x7C00
        mov     ds, ax
        mov     es, ax
        sti
        cld
        call    serial_init
        mov     si, offset message
        call    print
        xor     ah, ah                          /* wait for a key */
        int     0x16
        int     0x18                            /* the BIOS tries its next boot device */
halt:
        hlt
        jmp     halt

/* 115,200 baud, 8 data bits, no parity, one stop bit, FIFO on. */
serial_init:
        mov     dx, 0x3F9
        xor     al, al
        out     dx, al                          /* no interrupts */
        mov     dl, 0xFB
        mov     al, 0x80
        out     dx, al                          /* divisor follows */
        mov     dl, 0xF8
        mov     al, 1
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al
        mov     dl, 0xFB
        mov     al, 0x03
        out     dx, al
        mov     dl, 0xFA
        mov     al, 0xC7
        out     dx, al
        mov     dl, 0xFC
        mov     al, 0x03
        out     dx, al
        ret

/* Writes the zero-terminated text at si to the screen and to the serial port. */
print:
        lodsb
        test    al, al
        jz      print_done
        push    ax
        mov     ah, 0x0E
        mov     bx, 0x0007
        int     0x10
        pop     ax
        call    serial_put
        jmp     print
print_done:
        ret

/* Sends al once the transmitter is free; a port that never says so must not hang the message. */
serial_put:
        mov     ah, al
        mov     dx, 0x3FD
        mov     cx, 0xFFFF
serial_wait:
        in      al, dx
        test    al, 0x20
        loopz   serial_wait
        mov     dl, 0xF8
        mov     al, ah
        out     dx, al
        ret

message:
        .ascii  "\r\nThis disk is a music player's disk and cannot start this PC.\r\n"
        .asciz  "Press any key to try the next boot device.\r\n"

/* Text, bytes 428 to 445; the assembler refuses to move back should the code run past it. */
        .org 428
        .byte 0x0D, 0x0A
        .ascii "Apple iPod      "

/* Partition table, bytes 446 to 509: firmware, music (its position is the player's own after
   preparation), Linux, empty. */
        .org 446
        .byte 0x80, 0x01, 0x01, 0x00, 0x00, 0xFE, 0x3F, 0x00
        .long 63, 16002
        .byte 0x80, 0x00, 0x01, 0x05, 0x0B, 0xFE, 0xFF, 0xFF
        .long 80325, 7903980
        .byte 0x00, 0x00, 0x01, 0x01, 0x83, 0xFE, 0x3F, 0x04
        .long 16065, 64260
        .fill 16, 1, 0x00

        .org 510
        .byte 0x55, 0xAA
