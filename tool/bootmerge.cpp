// bootmerge: splits one image out of a copy of an iPod firmware partition, and builds new firmware
// partition contents that boot a loader and up to five images. A program of its own, written
// against the C standard streams and POSIX getopt so that it can be linked statically and carried
// as one file. What differs between systems is in host_system.

#include "host_system.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

// The 40-byte record of the boot table, of the loader table and of the head of an extracted image
// file. Read and written whole, then converted field by field between file and machine order.
struct image_entry {
    char type[4];
    std::uint32_t id;
    unsigned char reserved[4];
    std::uint32_t devOffset;
    std::uint32_t len;
    std::uint32_t addr;
    std::uint32_t entryOffset;
    std::uint32_t chksum;
    std::uint32_t vers;
    std::uint32_t loadAddr;
};
static_assert(sizeof(image_entry) == 40 && offsetof(image_entry, loadAddr) == 0x24,
              "an image entry is 40 bytes in the file, with no padding");

constexpr long long entry_size = 40;
constexpr long long version_position = 0x10A;
constexpr long long boot_table = 0x4200;
constexpr long long loader_table = 0x100;
constexpr long long extracted_data = 0x200;
constexpr std::uint32_t version_shift = 0x200;
constexpr std::uint32_t master_dev_offset = 0x4400;
constexpr std::uint32_t load_address_v2 = 0x28000000;
constexpr std::uint32_t load_address_v3 = 0x10000000;
// Every position and length of the format is 32-bit; nothing may end past this.
constexpr std::uint64_t position_limit = std::uint64_t{1} << 32;
constexpr int max_images = 5;
constexpr std::size_t copy_block = 64 * 1024;
constexpr const char* rsrc_file_name = "apple_sw_5g_rcsc.bin";
constexpr const char* option_letters = "+:hvo:e:i:l:r:g:3";

constexpr char apple_copyright[256] = "{{~~  /-----\\   "
                                      "{{~~ /       \\  "
                                      "{{~~|         | "
                                      "{{~~| S T O P | "
                                      "{{~~|         | "
                                      "{{~~ \\       /  "
                                      "{{~~  \\-----/   "
                                      "Copyright(C) 2001 Apple Computer, Inc."
                                      "----------------------------------------"
                                      "----------------------------------------"
                                      "-------------------------";
static_assert(apple_copyright[254] == '-' && apple_copyright[255] == '\0',
              "the banner is 255 characters and a zero byte");

constexpr const char* usage_text =
    "Usage: bootsplice [-h]\n"
    "       bootsplice [-v] -o outfile -e img_no fw_file\n"
    "       bootsplice [-v] -g gen [-r rev] -o outfile [-i img_from_-e]* [-l raw_img]* ldr_img\n"
    "\n"
    "  -g:    set target ipod generation, valid options are: 1g, 2g, 3g\n"
    "         4g, 5g, scroll, touch, dock, mini, photo, color, nano and video\n"
    "  -e:    extract the image at img_no in boot table to outfile\n"
    "         fw_file is an original firmware image\n"
    "         the original firmware has the sw at 0, and a flash updater at 1\n"
    "  -i|-l: create new image to outfile\n"
    "         up to 5 images, any of -i or -l allowed\n"
    "         -i: image extracted with -e, load and entry address preserved\n"
    "         -l: raw image, loaded to 0x28000000, entry at 0x00000000\n"
    "\t     -r: set master revision to rev (for example 210 for 2.10)\n"
    "             may be needed if newest -e img is not the same as the flash rev\n"
    "         ldr_img is the Sorvex loader binary.\n"
    "         first image is loaded by default, 2., 3., 4. or 5. loaded if\n"
    "         rew, menu, play or ff is hold while booting\n"
    "\n"
    "  -v: verbose\n"
    "\n"
    " This program is used to create a bootable ipod image.\n"
    "\n";

struct generation {
    const char* name;
    int version; // 0 leaves the format version as it is
    bool rsrc;
};

constexpr generation generations[] = {
    {"1g", 0, false},    {"2g", 0, false},    {"3g", 0, false},    {"scroll", 0, false},
    {"touch", 0, false}, {"dock", 0, false},  {"4g", 3, false},    {"mini", 3, false},
    {"nano", 3, false},  {"photo", 3, false}, {"color", 3, false}, {"5g", 3, true},
    {"video", 3, true},
};

bool big_endian = false;

void test_endian() {
    const std::uint16_t probe = 1;
    unsigned char first_byte = 0;
    std::memcpy(&first_byte, &probe, 1);
    big_endian = first_byte == 0;
}

std::uint32_t switch_32(std::uint32_t value) {
    if (!big_endian) {
        return value;
    }
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

std::uint16_t switch_16(std::uint16_t value) {
    if (!big_endian) {
        return value;
    }
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

void switch_endian(image_entry& entry) {
    for (std::uint32_t* field : {&entry.id, &entry.devOffset, &entry.len, &entry.addr,
                                 &entry.entryOffset, &entry.chksum, &entry.vers, &entry.loadAddr}) {
        *field = switch_32(*field);
    }
}

// Standard output is buffered, so a failed write may surface at any later print or only when it
// is flushed: the first error is kept, and the run goes on and ends with status 1.
int standard_output_error = 0;

void note_printed(int result) {
    if (result < 0 && standard_output_error == 0) {
        standard_output_error = errno != 0 ? errno : EIO;
    }
}

void report(const char* operation, int error) {
    std::fprintf(stderr, "%s failed: %s\n", operation, std::strerror(error));
}

int move_to(FILE* file, long long position) {
    if (seek_to(file, position) != 0) {
        report("fseek", errno);
        return -1;
    }
    return 0;
}

// errno is cleared first so that a read cut short by the end of the file does not report a
// stale error left by some earlier call.
int read_exactly(void* data, std::size_t size, FILE* file) {
    errno = 0;
    if (std::fread(data, 1, size, file) != size) {
        report("fread", errno);
        return -1;
    }
    return 0;
}

int write_exactly(const void* data, std::size_t size, FILE* file) {
    if (std::fwrite(data, 1, size, file) != size) {
        report("fwrite", errno);
        return -1;
    }
    return 0;
}

int load_entry(image_entry& entry, FILE* file, long long base, long long index) {
    if (move_to(file, base + entry_size * index) != 0 ||
        read_exactly(&entry, sizeof entry, file) != 0) {
        return -1;
    }
    switch_endian(entry);
    return 0;
}

int write_entry(const image_entry& entry, FILE* file, long long base, long long index) {
    image_entry file_order = entry;
    switch_endian(file_order);
    if (move_to(file, base + entry_size * index) != 0 ||
        write_exactly(&file_order, sizeof file_order, file) != 0) {
        return -1;
    }
    return 0;
}

// The inner loop has a fixed trip count, so the compiler vectorises it even under the cheap cost
// model of -O2, and adds in 16-bit lanes: 256 bytes of at most 255 each cannot overflow them.
std::uint32_t byte_sum(const unsigned char* bytes, std::size_t count) {
    constexpr std::size_t lane = 256;
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + lane <= count; i += lane) {
        std::uint16_t part = 0;
        for (std::size_t j = 0; j < lane; ++j) {
            part = static_cast<std::uint16_t>(part + bytes[i + j]);
        }
        sum += part;
    }
    for (; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

// Copies and sums block by block. On a short read the bytes that did arrive are still written,
// so the destination ends exactly at the first missing byte. Returns the sum (0 to 2^32 - 1),
// or -1; the wider type keeps a sum of 0xFFFFFFFF apart from failure.
std::int64_t copysum(FILE* source, FILE* destination, std::uint32_t count,
                     long long source_offset) {
    if (move_to(source, source_offset) != 0) {
        return -1;
    }
    // Blocks end on multiples of the block size in the destination: a file system writes whole
    // pages much faster than pieces of pages.
    long aligned_position = source_offset;
    if (destination != nullptr && (aligned_position = std::ftell(destination)) < 0) {
        report("ftell", errno);
        return -1;
    }
    std::size_t block_length = copy_block - static_cast<std::size_t>(aligned_position) % copy_block;
    unsigned char block[copy_block];
    std::uint32_t sum = 0;
    while (count > 0) {
        const std::size_t wanted = std::min<std::size_t>(count, block_length);
        errno = 0;
        const std::size_t got = std::fread(block, 1, wanted, source);
        const int read_error = errno;
        sum += byte_sum(block, got);
        if (destination != nullptr && write_exactly(block, got, destination) != 0) {
            return -1;
        }
        if (got != wanted) {
            report("fread", read_error);
            return -1;
        }
        count -= static_cast<std::uint32_t>(got);
        block_length = copy_block;
    }
    return sum;
}

long long lengthof(FILE* file) {
    if (seek_to_end(file) != 0) {
        report("fseek", errno);
        return -1;
    }
    const long long length = position_of(file);
    if (length < 0) {
        report("ftell", errno);
        return -1;
    }
    return length;
}

void print_image(const image_entry& entry, const char* prefix) {
    char type[sizeof entry.type + 1] = {};
    std::memcpy(type, entry.type, sizeof entry.type);
    note_printed(std::printf("%stype: '%s' id: 0x%4x len: 0x%4x addr: 0x%4x vers: 0x%8x\r\n",
                             prefix, type, entry.id, entry.len, entry.addr, entry.vers));
    note_printed(
        std::printf("devOffset: 0x%08X entryOffset: 0x%08X loadAddr: 0x%08X chksum: 0x%08X\n",
                    entry.devOffset, entry.entryOffset, entry.loadAddr, entry.chksum));
}

std::uint64_t round_up_to_sector(std::uint64_t position) {
    return (position + 0x1FF) & ~std::uint64_t{0x1FF};
}

// Where the data of a boot-table entry begin: version 3 keeps them one sector behind devOffset.
std::uint64_t data_position(std::uint32_t dev_offset, std::uint16_t version) {
    return std::uint64_t{dev_offset} + (version == 3 ? version_shift : 0);
}

std::uint64_t image_area_start(std::uint16_t version) {
    return data_position(master_dev_offset, version);
}

int refuse_past_limit(const char* file_name) {
    std::fprintf(stderr,
                 "%s does not fit: the firmware would pass 4 GiB, the limit of its 32-bit "
                 "positions\n",
                 file_name);
    return -1;
}

int extract(FILE* firmware, long long image_number, FILE* output, std::uint16_t version) {
    std::uint16_t file_version = 0;
    if (seek_to(firmware, version_position) == 0 &&
        std::fread(&file_version, sizeof file_version, 1, firmware) == 1) {
        version = switch_16(file_version);
    }
    if (static_cast<std::uint64_t>(image_number) > (position_limit - boot_table) / entry_size - 1) {
        std::fprintf(stderr,
                     "image number %lld is out of range: its boot table entry would lie past "
                     "4 GiB\n",
                     image_number);
        return -1;
    }
    image_entry entry;
    if (load_entry(entry, firmware, boot_table, image_number) != 0) {
        return -1;
    }
    const std::uint64_t data = data_position(entry.devOffset, version);
    if (data + entry.len > position_limit) {
        std::fprintf(stderr, "image %lld is damaged: its data would run past 4 GiB\n",
                     image_number);
        return -1;
    }
    // The gap behind the entry is written rather than skipped, so that an image of length 0
    // still gives the whole 0x200-byte head of an extracted image file.
    static constexpr unsigned char gap[extracted_data - entry_size] = {};
    if (write_entry(entry, output, 0, 0) != 0 || write_exactly(gap, sizeof gap, output) != 0 ||
        copysum(firmware, output, entry.len, static_cast<long long>(data)) < 0) {
        return -1;
    }
    return 0;
}

struct file_closer {
    void operator()(FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<FILE, file_closer>;

// Data move in blocks of our own; a stream buffer would only add a copy, split each block into
// two system calls, and hold back write errors until the stream is flushed.
file_handle open_stream(const char* name, const char* mode) {
    file_handle file{std::fopen(name, mode)};
    if (file) {
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
    }
    return file;
}

// The state of one run, filled while the options are read.
struct run_state {
    file_handle output;
    bool extract_requested = false;
    long long image_number = 0;
    image_entry images[max_images] = {};
    int image_count = 0;
    std::uint64_t next_free = 0; // 0: nothing placed yet
    std::uint16_t version = 2;
    bool build_requested = false;
    bool rsrc_wanted = false;
    std::uint32_t revision = 0;
    int verbose = 0;
    bool help_excluded = false;
    image_entry master = {{'!', 'A', 'T', 'A'},
                          0x6F736F73,
                          {0, 0, 0, 0},
                          master_dev_offset,
                          0,
                          load_address_v2,
                          0,
                          0,
                          0,
                          0xFFFFFFFF};
};

const generation* find_generation(const char* name) {
    for (const generation& candidate : generations) {
        if (strcasecmp(candidate.name, name) == 0) {
            return &candidate;
        }
    }
    return nullptr;
}

// -o empties its file as soon as it is read, before the files named after it are opened, so the
// whole command line is scanned first for every file that the run may read.
std::vector<const char*> files_read(int argc, char** argv) {
    std::vector<const char*> inputs;
    // 0 makes getopt start over from scratch (glibc, musl and the BSDs alike).
    optind = 0;
    for (int option; (option = getopt(argc, argv, option_letters)) != -1;) {
        if (option == 'i' || option == 'l') {
            inputs.push_back(optarg);
        } else if (option == 'g') {
            const generation* chosen = find_generation(optarg);
            if (chosen != nullptr && chosen->rsrc) {
                inputs.push_back(rsrc_file_name);
            }
        }
    }
    for (int i = optind; i < argc; ++i) {
        inputs.push_back(argv[i]);
    }
    optind = 0;
    return inputs;
}

// The same file may hide behind another name (a link, a relative path), so files are compared
// by device and file number. An output that does not exist yet cannot hold anything to lose.
const char* input_same_as(const char* output_name, const std::vector<const char*>& inputs) {
    const std::optional<file_identity> output = identity_of(output_name);
    if (!output) {
        return nullptr;
    }
    for (const char* input_name : inputs) {
        if (identity_of(input_name) == output) {
            return input_name;
        }
    }
    return nullptr;
}

void choose_version_3(run_state& run) {
    run.version = 3;
    run.master.addr = load_address_v3;
}

int add_image(run_state& run, const char* file_name, bool extracted) {
    if (run.image_count == max_images) {
        std::fprintf(stderr, "Only 5 images supported\n");
        return -1;
    }
    const file_handle file = open_stream(file_name, "rb");
    if (!file) {
        std::fprintf(stderr,
                     extracted ? "Cannot open firmware image file %s\n"
                               : "Cannot open linux image file %s\n",
                     file_name);
        return -1;
    }
    image_entry entry;
    std::uint64_t length = 0;
    if (extracted) {
        if (load_entry(entry, file.get(), 0, 0) != 0) {
            return -1;
        }
        length = entry.len;
    } else {
        const long long file_length = lengthof(file.get());
        if (file_length < 0) {
            return -1;
        }
        entry = run.master;
        length = static_cast<std::uint64_t>(file_length);
    }
    const std::uint64_t position =
        run.next_free == 0 ? image_area_start(run.version) : round_up_to_sector(run.next_free);
    if (position + length > position_limit) {
        return refuse_past_limit(file_name);
    }
    entry.len = static_cast<std::uint32_t>(length);
    entry.devOffset = static_cast<std::uint32_t>(position);
    FILE* output = run.output.get();
    if (move_to(output, static_cast<long long>(position)) != 0) {
        return -1;
    }
    const std::int64_t sum = copysum(file.get(), output, entry.len, extracted ? extracted_data : 0);
    if (sum < 0) {
        return -1;
    }
    entry.chksum = static_cast<std::uint32_t>(sum);
    run.next_free = position + entry.len;
    if (run.verbose > 0) {
        print_image(entry, extracted ? "Apple image added: " : "Linux image added: ");
    }
    run.images[run.image_count++] = entry;
    return 0;
}

int write_header(FILE* output, std::uint16_t version) {
    const std::uint32_t words[] = {switch_32(0x5B68695D), switch_32(0x00004000),
                                   switch_32(version == 3 ? 0x0003010C : 0x0002010C)};
    if (move_to(output, 0) != 0 ||
        write_exactly(apple_copyright, sizeof apple_copyright, output) != 0 ||
        write_exactly(words, sizeof words, output) != 0) {
        return -1;
    }
    return 0;
}

int add_rsrc_image(run_state& run) {
    const file_handle file = open_stream(rsrc_file_name, "rb");
    if (!file) {
        std::fprintf(stderr, "Cannot open firmware image file %s\n", rsrc_file_name);
        return -1;
    }
    image_entry rsrc;
    if (load_entry(rsrc, file.get(), 0, 0) != 0) {
        return -1;
    }
    const std::uint64_t dev_offset =
        round_up_to_sector(std::uint64_t{master_dev_offset} + run.master.len) + 0x200;
    // Only version-3 generations want the rsrc image, so its data lie one sector further on.
    const std::uint64_t data = dev_offset + version_shift;
    if (data + rsrc.len > position_limit) {
        return refuse_past_limit(rsrc_file_name);
    }
    rsrc.devOffset = static_cast<std::uint32_t>(dev_offset);
    FILE* output = run.output.get();
    if (move_to(output, static_cast<long long>(data)) != 0) {
        return -1;
    }
    const std::int64_t sum = copysum(file.get(), output, rsrc.len, extracted_data);
    if (sum < 0) {
        return -1;
    }
    rsrc.chksum = static_cast<std::uint32_t>(sum);
    if (write_entry(rsrc, output, boot_table, 1) != 0) {
        return -1;
    }
    if (run.verbose > 0) {
        print_image(rsrc, "rsrc image: ");
    }
    return 0;
}

int finish_build(run_state& run, const char* loader_name) {
    note_printed(std::printf("Generating firmware image compatible with %s\n",
                             run.version == 3 ? "iPod mini, 4g and iPod photo..."
                                              : "1g, 2g and 3g iPods..."));
    if (run.image_count == 0) {
        std::fprintf(stderr, "no images specified!\n");
        return -1;
    }
    const file_handle loader = open_stream(loader_name, "rb");
    if (!loader) {
        std::fprintf(stderr, "Cannot open loader image file %s\n", loader_name);
        return -1;
    }
    const long long loader_length = lengthof(loader.get());
    if (loader_length < 0) {
        return -1;
    }
    // The loader carries the table of images; a shorter loader would get it written past its end.
    const long long table_end = loader_table + entry_size * run.image_count;
    if (loader_length < table_end) {
        std::fprintf(stderr,
                     "Loader image file %s is too short: it is %lld bytes, and its table of %d "
                     "images needs %lld\n",
                     loader_name, loader_length, run.image_count, table_end);
        return -1;
    }
    const std::uint64_t start = image_area_start(run.version);
    const std::uint64_t loader_position = round_up_to_sector(run.next_free);
    if (loader_position + static_cast<std::uint64_t>(loader_length) > position_limit) {
        return refuse_past_limit(loader_name);
    }
    FILE* output = run.output.get();
    if (move_to(output, static_cast<long long>(loader_position)) != 0 ||
        copysum(loader.get(), output, static_cast<std::uint32_t>(loader_length), 0) < 0) {
        return -1;
    }
    image_entry& master = run.master;
    for (int i = 0; i < run.image_count; ++i) {
        master.vers = std::max(master.vers, run.images[i].vers);
        if (write_entry(run.images[i], output,
                        static_cast<long long>(loader_position) + loader_table, i) != 0) {
            return -1;
        }
    }
    if (run.revision != 0) {
        master.vers = run.revision;
    }
    master.entryOffset = static_cast<std::uint32_t>(loader_position - start);
    master.len = static_cast<std::uint32_t>(loader_position - start) +
                 static_cast<std::uint32_t>(loader_length);
    const std::int64_t sum = copysum(output, nullptr, master.len, static_cast<long long>(start));
    if (sum < 0) {
        return -1;
    }
    master.chksum = static_cast<std::uint32_t>(sum);
    if (write_header(output, run.version) != 0 || write_entry(master, output, boot_table, 0) != 0) {
        return -1;
    }
    if (run.verbose > 0) {
        print_image(master, "Master image: ");
    }
    return run.rsrc_wanted ? add_rsrc_image(run) : 0;
}

void usage() {
    note_printed(std::fputs(usage_text, stdout));
}

int refuse_with_usage() {
    usage();
    return 1;
}

// Images are placed as their options are read, where the version then in force puts them, and
// the generation may move that place (and the load address of raw images): once one is placed
// it is too late to choose. The images already copied stay in the output, like any other
// failure's.
int refuse_late_generation() {
    std::fprintf(stderr, "generation must be given before any image\n");
    return 1;
}

// Acts on one option at once; returns the exit status when the run ends here.
std::optional<int> take_option(run_state& run, int option, const std::vector<const char*>& inputs) {
    switch (option) {
    case 'h':
        if (run.help_excluded) {
            std::fprintf(stderr, "-[?h] is exclusive with other arguments\n");
            return refuse_with_usage();
        }
        usage();
        return 0;
    case 'v':
        run.help_excluded = true;
        if (++run.verbose > 1) {
            std::fprintf(stderr, "Warning: multiple -v options specified\n");
        }
        return std::nullopt;
    case 'o':
        run.help_excluded = true;
        if (run.output) {
            std::fprintf(stderr, "output already opened\n");
            return refuse_with_usage();
        }
        if (const char* input = input_same_as(optarg, inputs)) {
            std::fprintf(stderr, "Cannot use %s as output file: it is also the input file %s\n",
                         optarg, input);
            return 1;
        }
        run.output = open_stream(optarg, "w+b");
        if (!run.output) {
            std::fprintf(stderr, "Cannot open output file %s\n", optarg);
            return 1;
        }
        return std::nullopt;
    case 'e':
        run.help_excluded = true;
        if (!run.output || run.image_count > 0 || run.extract_requested) {
            return refuse_with_usage();
        }
        run.image_number = std::strtoll(optarg, nullptr, 10);
        if (run.image_number < 0) {
            std::fprintf(stderr, "image number %s is negative\n", optarg);
            return refuse_with_usage();
        }
        run.extract_requested = true;
        return std::nullopt;
    case 'i':
    case 'l':
        run.help_excluded = true;
        if (!run.output || run.extract_requested) {
            return refuse_with_usage();
        }
        if (add_image(run, optarg, option == 'i') != 0) {
            return 1;
        }
        return std::nullopt;
    case 'r':
        if (run.extract_requested) {
            return refuse_with_usage();
        }
        run.revision = static_cast<std::uint32_t>(std::strtoull(optarg, nullptr, 16));
        return std::nullopt;
    case 'g': {
        const generation* chosen = find_generation(optarg);
        if (chosen == nullptr) {
            std::fprintf(stderr,
                         "%s: bad gen. Valid options are: 1g, 2g, 3g, 4g, 5g, scroll, touch, "
                         "dock, mini, nano, photo, color, and video\n",
                         optarg);
            return 1;
        }
        if (run.image_count > 0) {
            return refuse_late_generation();
        }
        if (chosen->version == 3) {
            choose_version_3(run);
        }
        run.rsrc_wanted = run.rsrc_wanted || chosen->rsrc;
        run.build_requested = true;
        return std::nullopt;
    }
    case '3':
        if (run.image_count > 0) {
            return refuse_late_generation();
        }
        choose_version_3(run);
        run.build_requested = true;
        return std::nullopt;
    case ':':
        std::fprintf(stderr, "option -%c needs an argument\n", optopt);
        return refuse_with_usage();
    default:
        std::fprintf(stderr, "invalid option -%c specified\n", optopt);
        return refuse_with_usage();
    }
}

// Some file systems report a failed write only when the file is closed, so the output is closed
// here and its failure reported rather than lost at exit.
int close_output(run_state& run) {
    if (run.output && std::fclose(run.output.release()) != 0) {
        report("fwrite", errno);
        return 1;
    }
    return 0;
}

// Whatever the run's own outcome, output that was lost makes it a failure: a caller reading the
// build message or the entries would otherwise take a cut-off text for the whole.
int finish_standard_output(int status) {
    if (std::fflush(stdout) != 0 && standard_output_error == 0) {
        standard_output_error = errno;
    }
    if (standard_output_error == 0 && std::ferror(stdout)) {
        standard_output_error = EIO;
    }
    if (standard_output_error == 0) {
        return status;
    }
    std::fprintf(stderr, "cannot write standard output: %s\n",
                 std::strerror(standard_output_error));
    return 1;
}

int run_command_line(int argc, char** argv) {
    test_endian();
    const std::vector<const char*> inputs = files_read(argc, argv);
    run_state run;
    for (int option; (option = getopt(argc, argv, option_letters)) != -1;) {
        if (const std::optional<int> status = take_option(run, option, inputs)) {
            return *status;
        }
    }
    if (argc - optind != 1) {
        return refuse_with_usage();
    }
    const char* last_argument = argv[optind];
    if (run.extract_requested) {
        const file_handle firmware = open_stream(last_argument, "rb");
        if (!firmware) {
            std::fprintf(stderr, "Cannot open firmware image file %s\n", last_argument);
            return 1;
        }
        if (extract(firmware.get(), run.image_number, run.output.get(), run.version) != 0) {
            return 1;
        }
        return close_output(run);
    }
    if (run.build_requested) {
        if (finish_build(run, last_argument) != 0) {
            return 1;
        }
        return close_output(run);
    }
    return refuse_with_usage();
}

} // namespace

int main(int argc, char** argv) {
    use_binary_standard_streams();
    // main may be called again in the same process (the fuzz target does).
    standard_output_error = 0;
    std::clearerr(stdout);
    return finish_standard_output(run_command_line(argc, argv));
}
