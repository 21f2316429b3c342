/* What the loader's start code and its C parts share: the boot plan and the routines that make it.
 */
#ifndef SORVEX_LOADER_BOOT_H
#define SORVEX_LOADER_BOOT_H

#include <stdint.h>

/* Where the chosen image goes and from where the loader moves it. The start code reads the fields
   by position, so their order is fixed. */
struct boot_plan {
    uint32_t destination;
    uint32_t source;
    uint32_t length;
    uint32_t entry;
    uint32_t mover; /* the loader's own place, or a copy of it out of the destination's way */
};

/* Plans the boot of the image that the held button chooses, or of image 0 when that one fails its
   checks. Returns 0 when no image passes. */
int plan_boot(const uint8_t* loader, uint32_t loader_size, struct boot_plan* plan);

/* The image that the held button asks for: 0 with no button, 1 to 4 for "rew", "menu", "play"
   and "ff". */
unsigned held_image(void);

#endif
