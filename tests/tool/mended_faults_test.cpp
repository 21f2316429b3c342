// Runs that would otherwise destroy an input, wrap a 32-bit position around, write the loader
// table past the loader, or report a failed write as success: each must stop with a message and
// status 1.
#include "tool_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tool_test {
namespace {

// The one is widened before the shift because an int cannot hold 1 << 32. The result is the first
// position that a 32-bit field cannot express.
constexpr std::uintmax_t four_gib = std::uintmax_t{1} << 32;

// Lays out one set of inputs for the tests below: a version 3 firmware, a raw image, a loader and
// two extracted images. Each test gets its own copy, so it may overwrite or damage them freely.
class MendedFaults : public ToolTest {
  protected:
    // The base SetUp has to run first, because it makes the working directory that write_file
    // writes into. Every pattern gets its own seed, so contents that ended up in the wrong file
    // would show in a comparison.
    void SetUp() override {
        ToolTest::SetUp();
        std::string firmware = header(3);
        entry_fields image0;
        // The image data goes in at 0x4600, which is this offset plus 0x200, the shift that
        // applies to version 3. The entry itself sits in the first boot table slot, at 0x4200.
        image0.devOffset = 0x4400;
        image0.len = 0x20;
        put(firmware, 0x4200, encode(image0));
        put(firmware, 0x4600, pattern(0x20, 1));
        write_file("fw.bin", firmware);
        write_file("k.bin", pattern(0x10, 2));
        write_file("ldr.bin", pattern(0x200, 3));
        entry_fields system;
        system.len = 0x30;
        write_file("sys.bin", extracted_image(system, pattern(0x30, 4)));
        // Extraction and build arguments never name this file. The tool looks it up by this fixed
        // name in its current directory, so the name must stay as it is.
        write_file("apple_sw_5g_rcsc.bin", extracted_image(system, pattern(0x30, 5)));
    }

    // A file of the given length that takes no room on disk.
    void write_sparse(const std::string& name, std::string_view head, std::uintmax_t length) {
        // The file has to exist before resize_file can extend it. The extension reads as zeros,
        // which lets a test have an input of almost 4 GiB without writing that much.
        write_file(name, head);
        std::filesystem::resize_file(path(name), length);
    }
};

TEST_F(MendedFaults, NegativeImageNumberIsRefused) {
    // The three spellings cover a plain minus sign, one behind a leading blank, and a value too
    // low for 64 bits. The message must repeat the argument as it was typed, not a converted
    // number.
    for (const char* number : {"-1", " -7", "-99999999999999999999"}) {
        const tool_result result = run({"-o", "out.bin", "-e", number, "fw.bin"});
        EXPECT_EQ(result.status, 1) << number;
        EXPECT_EQ(result.out, usage_text);
        EXPECT_EQ(result.err, std::string("image number ") + number + " is negative\n");
    }
}

TEST_F(MendedFaults, OutputThatIsAlsoAnInputIsNotTouched) {
    // A hard link gives the loader a second name with nothing in the path to show it, so comparing
    // path text could not find the clash. Only the identity of the file can.
    std::filesystem::create_hard_link(path("ldr.bin"), path("hard.bin"));
    // The output is kept as spelled on the command line and the input as the tool names it. The
    // two differ when one file is reached by two names, such as ./fw.bin and fw.bin.
    struct same_file_case {
        std::vector<std::string> args;
        std::string output;
        std::string input;
    };
    std::vector<same_file_case> cases = {
        {{"-o", "fw.bin", "-e", "0", "fw.bin"}, "fw.bin", "fw.bin"},
        {{"-o", "./fw.bin", "-e", "0", "fw.bin"}, "./fw.bin", "fw.bin"},
        {{"-g", "mini", "-o", "k.bin", "-l", "k.bin", "ldr.bin"}, "k.bin", "k.bin"},
        {{"-g", "mini", "-o", "sys.bin", "-l", "k.bin", "-i", "sys.bin", "ldr.bin"},
         "sys.bin",
         "sys.bin"},
        {{"-g", "mini", "-o", "hard.bin", "-l", "k.bin", "ldr.bin"}, "hard.bin", "ldr.bin"},
        {{"-g", "5g", "-o", "apple_sw_5g_rcsc.bin", "-l", "k.bin", "ldr.bin"},
         "apple_sw_5g_rcsc.bin",
         "apple_sw_5g_rcsc.bin"},
        // Even an operand that would be refused later is not worth a file.
        {{"-o", "k.bin", "fw.bin", "k.bin"}, "k.bin", "k.bin"},
    };
    // Windows lets only some users make symbolic links, and Wine's C++ library makes none.
    std::error_code no_links;
    // The link target is relative to the directory of the link, so it means the fw.bin beside it.
    // The error_code overload keeps a refusal from throwing, and the symbolic link case is then
    // left out.
    std::filesystem::create_symlink("fw.bin", path("link.bin"), no_links);
    if (!no_links) {
        cases.push_back({{"-o", "link.bin", "-e", "0", "fw.bin"}, "link.bin", "fw.bin"});
    }
    const std::vector<std::string> names = {"fw.bin", "k.bin", "ldr.bin", "sys.bin",
                                            "apple_sw_5g_rcsc.bin"};
    // The contents are taken before the first run, since afterwards there would be nothing intact
    // to compare with.
    std::vector<std::string> before;
    for (const std::string& name : names) {
        before.push_back(read_file(name));
    }
    // The run after this loop really does overwrite the rsrc file, so it has to stay behind the
    // comparisons.
    for (const same_file_case& row : cases) {
        const tool_result result = run(row.args);
        EXPECT_EQ(result.status, 1) << row.output;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Cannot use " + row.output +
                                  " as output file: it is also the input file " + row.input + "\n");
        // All five inputs are compared after every run, not only the one named as output, so
        // damage to another input is caught as well.
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(read_file(names[i]), before[i]) << names[i] << " changed by " << row.output;
        }
    }
    // The rsrc file is only read for 5g and video, so it may be written otherwise.
    EXPECT_EQ(run({"-g", "mini", "-o", "apple_sw_5g_rcsc.bin", "-l", "k.bin", "ldr.bin"}).status,
              0);
}

TEST_F(MendedFaults, BootTableEntryPastFourGibIsRefused) {
    // Entry 107373759 ends exactly at 4 GiB: allowed, and simply not in this small file.
    const tool_result last = run({"-o", "out.bin", "-e", "107373759", "fw.bin"});
    EXPECT_EQ(last.status, 1);
    // rfind with position 0 only tests for a prefix. The rest of the message is left open, since
    // it tells why the read failed.
    EXPECT_EQ(last.err.rfind("fread failed: ", 0), 0u) << last.err;
    // Entries are 40 bytes long from 0x4200, so entry n ends at 0x4200 + 40 * (n + 1). For
    // 107373759 that is 16896 + 4294950400 = 4294967296, exactly 4 GiB, and the next number is the
    // first one refused. The second pair does not fit in 64 bits and is reported as the largest
    // signed 64-bit value.
    for (const auto& [number, read_as] :
         {std::pair<const char*, const char*>{"107373760", "107373760"},
          {"99999999999999999999", "9223372036854775807"}}) {
        const tool_result result = run({"-o", "out.bin", "-e", number, "fw.bin"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, std::string("image number ") + read_as +
                                  " is out of range: its boot table entry would lie past 4 GiB\n");
        EXPECT_EQ(read_file("out.bin"), "");
    }
}

TEST_F(MendedFaults, ImageDataPastFourGibAreNotExtracted) {
    std::string firmware = read_file("fw.bin");
    entry_fields far;
    far.devOffset = 0xFFFFFE00; // version 3: data at 0xFFFFFE00 + 0x200 = 4 GiB
    far.len = 1;
    // 0x4228 is the second slot of the boot table, 0x4200 + 40, hence image number 1 in the run
    // below. The valid image 0 stays in place before it.
    put(firmware, 0x4228, encode(far));
    write_file("fw.bin", firmware);
    const tool_result result = run({"-o", "out.bin", "-e", "1", "fw.bin"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "image 1 is damaged: its data would run past 4 GiB\n");
    EXPECT_EQ(read_file("out.bin"), "");
}

TEST_F(MendedFaults, ImagesPastFourGibAreNotAdded) {
    // The first image is placed at 0x4600, so this length makes it end one byte past 4 GiB, the
    // smallest excess there is.
    write_sparse("big.bin", "", four_gib - 0x4600 + 1);
    entry_fields huge;
    // Only the recorded length is huge; the file carries four bytes of data. The refusal therefore
    // has to come from the entry, before the data are copied.
    huge.len = 0xFFFFFC00;
    write_file("huge.bin", extracted_image(huge, "data"));
    const std::string past = " does not fit: the firmware would pass 4 GiB, the limit of its "
                             "32-bit positions\n";
    {
        const tool_result result = run({"-g", "mini", "-o", "out.bin", "-l", "big.bin", "ldr.bin"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "big.bin" + past);
        EXPECT_EQ(read_file("out.bin"), "");
    }
    {
        // The second image would start at 0x4800 and end 0xFFFFFC00 bytes later.
        const tool_result result =
            run({"-g", "mini", "-o", "out.bin", "-l", "k.bin", "-i", "huge.bin", "ldr.bin"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "huge.bin" + past);
        // The first image was already written when the second was refused: 0x4600 plus the 0x10
        // bytes of k.bin.
        EXPECT_EQ(std::filesystem::file_size(path("out.bin")), 0x4610u);
    }
    {
        // A complete firmware is left, without the rsrc image.
        entry_fields rsrc;
        // The largest length the field can hold passes the limit from any start above position 1,
        // so the case does not depend on where the rsrc image would go.
        rsrc.len = 0xFFFFFFFF;
        write_file("apple_sw_5g_rcsc.bin", extracted_image(rsrc, ""));
        const tool_result result = run({"-g", "5g", "-o", "out.bin", "-l", "k.bin", "ldr.bin"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "apple_sw_5g_rcsc.bin" + past);
        // The loader follows k.bin at 0x4800 and is 0x200 bytes long, which gives 0x4A00.
        EXPECT_EQ(std::filesystem::file_size(path("out.bin")), 0x4A00u);
    }
}

TEST_F(MendedFaults, LoaderTooShortForItsTableIsRefused) {
    // The table starts at 0x100 in the loader and takes 40 bytes for each image. One image needs
    // 256 + 40 = 296 bytes (0x128) and five need 256 + 200 = 456 (0x1C8). Each pair of files is
    // one byte short and exactly long enough.
    write_file("short1.bin", pattern(0x127, 6));
    write_file("exact1.bin", pattern(0x128, 6));
    write_file("short5.bin", pattern(0x1C7, 6));
    write_file("exact5.bin", pattern(0x1C8, 6));
    const std::vector<std::string> five = {"-g",    "mini",  "-o",    "out.bin", "-l",
                                           "k.bin", "-l",    "k.bin", "-l",      "k.bin",
                                           "-l",    "k.bin", "-l",    "k.bin"};
    // The arguments are taken by value, so the shared list stays unchanged and can be used with
    // both loaders. The loader goes last because it is the operand after all options.
    auto with_loader = [](std::vector<std::string> args, const std::string& loader) {
        args.push_back(loader);
        return args;
    };
    const tool_result short1 = run({"-g", "mini", "-o", "out.bin", "-l", "k.bin", "short1.bin"});
    EXPECT_EQ(short1.status, 1);
    EXPECT_EQ(short1.err, "Loader image file short1.bin is too short: it is 295 bytes, and its "
                          "table of 1 images needs 296\n");
    // The loader is refused only after the image has been written, so the output holds the image
    // and no loader.
    EXPECT_EQ(std::filesystem::file_size(path("out.bin")), 0x4610u);
    EXPECT_EQ(run({"-g", "mini", "-o", "out.bin", "-l", "k.bin", "exact1.bin"}).status, 0);
    const tool_result short5 = run(with_loader(five, "short5.bin"));
    EXPECT_EQ(short5.status, 1);
    EXPECT_EQ(short5.err, "Loader image file short5.bin is too short: it is 455 bytes, and its "
                          "table of 5 images needs 456\n");
    EXPECT_EQ(run(with_loader(five, "exact5.bin")).status, 0);
}

TEST_F(MendedFaults, ImagesBeforeTheVersionThreeImageAreaAreRefused) {
    // An empty image would let the loader itself fall before 0x4600; the generation is refused
    // as soon as it is read, before the build reaches the loader.
    write_file("empty.bin", "");
    const tool_result result = run({"-o", "out.bin", "-l", "empty.bin", "-g", "mini", "ldr.bin"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "generation must be given before any image\n");
}

TEST_F(MendedFaults, WritesThatFailOnlyWhenFlushedAreReported) {
    // Writing to this device fails with "no space left", but a buffered write may seem to succeed
    // until the buffer is flushed. The outputs here are small, so a tool that ignored the result
    // of the flush or close would report success. Systems without the device skip the test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "/dev/full", "-e", "0", "fw.bin"},
          std::vector<std::string>{"-g", "mini", "-o", "/dev/full", "-l", "k.bin", "ldr.bin"}}) {
        const tool_result result = run(args);
        EXPECT_EQ(result.status, 1) << args[1];
        // Only the system's reason is looked for, so the wording around it may change without
        // breaking this test.
        EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    }
}

TEST_F(MendedFaults, StandardOutputThatCannotBeWrittenFailsTheRun) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::string lost = "cannot write standard output: No space left on device\n";
    // Standard output is sent to the device and cannot be read back, so a row holds only the
    // status and the exact error text.
    struct full_case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The last row is the counterpart: with nothing to print, a standard output that cannot be
    // written must not turn a good run into a failure.
    const full_case cases[] = {
        {{"-h"}, 1, lost},
        {{"-v", "-g", "mini", "-o", "out.bin", "-l", "k.bin", "ldr.bin"}, 1, lost},
        // Without -v, the build message alone is lost.
        {{"-g", "mini", "-o", "out.bin", "-l", "k.bin", "ldr.bin"}, 1, lost},
        // A refusal keeps its own message, and the usage text after it is lost too.
        {{"-x"}, 1, "invalid option -x specified\n" + lost},
        // An extraction prints nothing, even with -v.
        {{"-v", "-o", "out.bin", "-e", "0", "fw.bin"}, 0, ""},
    };
    for (const full_case& row : cases) {
        // Several rows share the same status and message, so the joined arguments are what tells a
        // failing row from the others.
        std::string command_line;
        for (const std::string& argument : row.args) {
            command_line += " " + argument;
        }
        const tool_result result = run_with_output_to("/dev/full", row.args);
        EXPECT_EQ(result.status, row.status) << command_line;
        EXPECT_EQ(result.err, row.err) << command_line;
    }
}

} // namespace
} // namespace tool_test
