@ Entry of the boot loader. The player's boot program loads the master image and jumps to the
@ loader's first byte, wherever that lies, so every address here comes from the pc. The start
@ code asks plan_boot where the chosen image goes, moves the loader out of the way when the image
@ lands on it, moves the image (source and destination may overlap either way) and jumps to it.
        .syntax unified
        .arm

        .section .text.start, "ax"
        .global _start
_start:
        adr     r0, _start              @ the loader's own place
        b       boot

        .text
boot:
        msr     cpsr_c, #0xD3           @ supervisor mode, IRQ and FIQ masked for the whole move
        mov     r4, r0
        ldr     r1, stack_offset
        add     sp, r4, r1              @ the stack lies inside the loader's own bytes
        ldr     r1, loader_size
        sub     sp, sp, #24             @ struct boot_plan, the stack kept 8-byte aligned
        mov     r2, sp
        bl      plan_boot
        cmp     r0, #0
        beq     halt
        ldmia   sp, {r0-r3, r5}         @ destination, source, length, entry, mover
        cmp     r5, r4
        beq     run_mover
        ldr     r6, loader_size         @ a multiple of 8: copy whole words
        mov     r7, #0
copy_loader:
        ldr     r8, [r4, r7]
        str     r8, [r5, r7]
        add     r7, r7, #4
        cmp     r7, r6
        blo     copy_loader
run_mover:
        adr     r6, move_image
        sub     r6, r6, r4
        add     pc, r5, r6              @ move_image at the same place in the mover

@ Nothing boots: stay here until the player is reset.
halt:
        b       halt

@ Moves r2 bytes from r1 to r0 and jumps to r3. Uses no stack and no memory but the two ranges,
@ since it may run from a copy of the loader. Word copies when both ends are word-aligned.
move_image:
        orr     r4, r0, r1
        and     r4, r4, #3
        cmp     r0, r1
        beq     jump
        bhi     move_down_from_top
move_up_words:                          @ destination below source: copy from the first byte
        cmp     r4, #0
        bne     move_up_bytes
1:      cmp     r2, #4
        blo     move_up_bytes
        ldr     r5, [r1], #4
        str     r5, [r0], #4
        sub     r2, r2, #4
        b       1b
move_up_bytes:
        cmp     r2, #0
        beq     jump
        ldrb    r5, [r1], #1
        strb    r5, [r0], #1
        sub     r2, r2, #1
        b       move_up_bytes
move_down_from_top:                     @ destination above source: copy from the last byte
        add     r0, r0, r2
        add     r1, r1, r2
        cmp     r4, #0
        andeq   r6, r2, #3              @ aligned: the odd bytes at the top, then words
        movne   r6, r2                  @ unaligned: every byte singly
        sub     r2, r2, r6
2:      cmp     r6, #0
        beq     3f
        ldrb    r5, [r1, #-1]!
        strb    r5, [r0, #-1]!
        sub     r6, r6, #1
        b       2b
3:      cmp     r2, #0
        beq     jump
        ldr     r5, [r1, #-4]!
        str     r5, [r0, #-4]!
        sub     r2, r2, #4
        b       3b
jump:
        mov     pc, r3

@ Link-time constants, not addresses: the linker script defines them relative to the loader's start.
stack_offset:
        .word   __stack_offset
loader_size:
        .word   __loader_size
