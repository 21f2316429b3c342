/* Choosing and checking the image to boot, from the loader table that the firmware tool wrote
   into the loader's copy. The table alone gives every address: the images lie in the master image
   one behind the other from its start, and the loader follows the last one at the next multiple
   of 512 bytes, so the loader's own place in memory fixes where everything else is. */
#include "boot.h"

enum {
    TableOffset = 0x100,
    EntrySize = 40,
    MaxImages = 5,
    ImageAlignment = 512,
};

/* The fields of a table entry that booting needs, in the loader's byte order. */
struct image {
    uint32_t file_position; /* devOffset: where the data lie in the firmware file */
    uint32_t length;
    uint32_t address;
    uint32_t entry_offset;
    uint32_t checksum;
};

/* Where the master image lies in memory and which file positions it covers. */
struct layout {
    const uint8_t* table;
    unsigned used_slots;     /* up to the last slot that holds an image */
    const uint8_t* master;   /* memory of the first image's first byte */
    uint32_t first_position; /* file position of that byte */
    uint32_t loader_position;
};

static uint32_t read_le32(const uint8_t* bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
           (uint32_t)bytes[3] << 24;
}

static int is_image_entry(const uint8_t* entry) {
    return entry[0] == '!' && entry[1] == 'A' && entry[2] == 'T' && entry[3] == 'A';
}

static void read_image(const struct layout* layout, unsigned index, struct image* image) {
    const uint8_t* entry = layout->table + index * EntrySize;
    image->file_position = read_le32(entry + 0x0C);
    image->length = read_le32(entry + 0x10);
    image->address = read_le32(entry + 0x14);
    image->entry_offset = read_le32(entry + 0x18);
    image->checksum = read_le32(entry + 0x1C);
}

static uint32_t byte_sum(const uint8_t* bytes, uint32_t length) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i)
        sum += bytes[i];
    return sum;
}

/* Unused table slots keep the loader's own zero bytes; the last slot that carries the type
   "!ATA" holds the image that the loader follows. */
static int find_layout(const uint8_t* loader, struct layout* layout) {
    layout->table = loader + TableOffset;
    layout->used_slots = MaxImages;
    while (layout->used_slots > 0 &&
           !is_image_entry(layout->table + (layout->used_slots - 1) * EntrySize))
        --layout->used_slots;
    if (layout->used_slots == 0)
        return 0;

    struct image first;
    struct image last;
    read_image(layout, 0, &first);
    read_image(layout, layout->used_slots - 1, &last);
    uint32_t room = UINT32_MAX - (ImageAlignment - 1);
    if (last.file_position > room || last.length > room - last.file_position)
        return 0;
    uint32_t loader_position =
        (last.file_position + last.length + ImageAlignment - 1) & ~(uint32_t)(ImageAlignment - 1);
    if (first.file_position > loader_position)
        return 0;
    uint32_t span = loader_position - first.file_position;
    if (span > (uintptr_t)loader)
        return 0;
    layout->master = loader - span;
    layout->first_position = first.file_position;
    layout->loader_position = loader_position;
    return 1;
}

/* A copy of the loader moves an image that would overwrite the loader itself. The copy goes
   right behind both the destination and the loader, so it touches neither them nor the image's
   source, which lies below the loader. */
static int place_mover(uint32_t loader, uint32_t loader_size, const struct image* image,
                       uint32_t* mover) {
    if (loader > UINT32_MAX - loader_size)
        return 0;
    uint32_t loader_end = loader + loader_size;
    uint32_t destination_end = image->address + image->length;
    *mover = loader;
    if (image->address >= loader_end || destination_end <= loader)
        return 1;
    uint32_t behind = destination_end > loader_end ? destination_end : loader_end;
    if (behind > UINT32_MAX - 7 - loader_size)
        return 0;
    *mover = (behind + 7) & ~(uint32_t)7;
    return 1;
}

/* The checks that make an entry bootable: it carries the type "!ATA", its data lie inside the
   master image before the loader, add up to its checksum, and it starts at a word inside itself. */
static int plan_image(const struct layout* layout, unsigned index, const uint8_t* loader,
                      uint32_t loader_size, struct boot_plan* plan) {
    if (index >= layout->used_slots || !is_image_entry(layout->table + index * EntrySize))
        return 0;
    struct image image;
    read_image(layout, index, &image);
    if (image.file_position < layout->first_position ||
        image.file_position > layout->loader_position ||
        image.length > layout->loader_position - image.file_position)
        return 0;
    if (image.entry_offset >= image.length || image.address > UINT32_MAX - image.length)
        return 0;
    uint32_t entry = image.address + image.entry_offset;
    if (entry % 4 != 0)
        return 0;
    const uint8_t* source = layout->master + (image.file_position - layout->first_position);
    if (byte_sum(source, image.length) != image.checksum)
        return 0;
    uint32_t mover;
    if (!place_mover((uintptr_t)loader, loader_size, &image, &mover))
        return 0;

    plan->destination = image.address;
    plan->source = (uintptr_t)source;
    plan->length = image.length;
    plan->entry = entry;
    plan->mover = mover;
    return 1;
}

int plan_boot(const uint8_t* loader, uint32_t loader_size, struct boot_plan* plan) {
    struct layout layout;
    if (!find_layout(loader, &layout))
        return 0;
    unsigned chosen = held_image();
    if (chosen != 0 && plan_image(&layout, chosen, loader, loader_size, plan))
        return 1;
    return plan_image(&layout, 0, loader, loader_size, plan);
}
