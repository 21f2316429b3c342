/* Reading the player's buttons: the only hardware-specific part of the loader. Everything else
   works on any ARMv4T machine that loads the master image into memory and starts the loader. */
#include "boot.h"

/* The data word of the click-wheel controller in the player's system-on-chip. A word that holds
   a button report carries the tag 0x1A in its low byte and has its top bit set; any other word
   (no report yet, controller not started) counts as no button held, so the player then boots its
   default image. */
#define ButtonRegister 0x7000C140u
#define ReportMask 0x800000FFu
#define ReportTag 0x8000001Au
#define RewButton 0x00000400u
#define MenuButton 0x00001000u
#define PlayButton 0x00000800u
#define FfButton 0x00000200u

static uint32_t read_button_word(void) {
    return *(const volatile uint32_t*)ButtonRegister;
}

unsigned held_image(void) {
    uint32_t word = read_button_word();
    if ((word & ReportMask) != ReportTag)
        return 0;
    /* With several buttons held, the earliest image in the boot order wins. */
    if (word & RewButton)
        return 1;
    if (word & MenuButton)
        return 2;
    if (word & PlayButton)
        return 3;
    if (word & FfButton)
        return 4;
    return 0;
}
