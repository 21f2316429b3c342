// The tool's command line: each row runs the tool on the same small files and checks the exit
// status, both output streams, and which files are left with which length.
#include "tool_fixture.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {
namespace {

// Stands in for a length when the run must not have created the file. A real length can't be
// negative, so it stays distinct from 0, which means the file exists but is empty.
constexpr long absent = -1;

// One run of the tool and what it must leave behind. The rows fill these fields by position, so a
// new or moved field means changing every row.
struct cli_case {
    // Becomes the last part of the gtest name, so it must be unique among the rows and use only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    // Files not listed here go unchecked: an empty list does not claim that the run left nothing.
    std::vector<std::pair<std::string, long>> files; // name and length, or absent
};

// The text quotes the rejected argument, so it fits only rows that pass 6g.
const std::string bad_gen =
    "6g: bad gen. Valid options are: 1g, 2g, 3g, 4g, 5g, scroll, touch, dock, mini, nano, photo, "
    "color, and video\n";
// Expected once -v or -o has come before -h. A preceding -g does not trigger it:
// HelpAfterGeneration ends with status 0 and no error text.
const std::string exclusive = "-[?h] is exclusive with other arguments\n";
// Expected for -g or -3 after -i or -l, even when it repeats the generation already chosen. After
// -e a generation is still accepted, and an unknown name gets bad_gen instead.
const std::string late_generation = "generation must be given before any image\n";
// fw.bin holds image 0 of 0x20 bytes, so its extraction is 0x220 bytes long. k.bin (0x10 bytes)
// built alone lands at 0x4600 (version 3) with the 0x200-byte loader at 0x4800.
constexpr long extracted_length = 0x220;
// The loader comes last, so the length is 0x4800 + 0x200. The image entry, 0x100 bytes into the
// loader, overwrites loader bytes and adds no length.
constexpr long built_length = 0x4A00;

// Options take effect in the order they are read, so the lengths in failing rows show how far a
// run got. A length of 0 means -o had opened the file but nothing was copied. One k.bin ends at
// 0x4400 + 0x10 = 0x4410 under version 2 and at 0x4610 under version 3. In SixthImage the five
// accepted copies start 0x200 apart, from 0x4600 to 0x4E00, so the file ends at 0x4E10 and the
// sixth adds nothing.
const cli_case cases[] = {
    {"HelpAlone", {"-h"}, 0, usage_text, "", {}},
    {"HelpIgnoresWhatFollows", {"-h", "-x", "-o"}, 0, usage_text, "", {}},
    {"HelpAfterGeneration", {"-g", "mini", "-h"}, 0, usage_text, "", {}},
    {"HelpAfterVerbose", {"-v", "-h"}, 1, usage_text, exclusive, {}},
    {"HelpAfterOutput", {"-o", "out.bin", "-h"}, 1, usage_text, exclusive, {{"out.bin", 0}}},
    {"UnknownOption", {"-x"}, 1, usage_text, "invalid option -x specified\n", {}},
    {"MissingArgument", {"-g"}, 1, usage_text, "option -g needs an argument\n", {}},
    {"NothingAtAll", {}, 1, usage_text, "", {}},
    {"OutputAfterExtract",
     {"-e", "0", "-o", "out.bin", "fw.bin"},
     1,
     usage_text,
     "",
     {{"out.bin", absent}}},
    {"SecondOutput",
     {"-o", "out.bin", "-o", "two.bin", "-e", "0", "fw.bin"},
     1,
     usage_text,
     "output already opened\n",
     {{"out.bin", 0}, {"two.bin", absent}}},
    {"OutputCannotBeCreated",
     {"-o", "nodir/out.bin", "-e", "0", "fw.bin"},
     1,
     "",
     "Cannot open output file nodir/out.bin\n",
     {}},
    {"BadGeneration", {"-g", "6g", "ldr.bin"}, 1, "", bad_gen, {}},
    {"NoImagesV3", {"-g", "mini", "ldr.bin"}, 1, build_message_v3, "no images specified!\n", {}},
    {"NoImagesDashThree", {"-3", "ldr.bin"}, 1, build_message_v3, "no images specified!\n", {}},
    {"NoImagesV2", {"-g", "1g", "ldr.bin"}, 1, build_message_v2, "no images specified!\n", {}},
    {"VersionThreeStaysAfter1g",
     {"-g", "MINI", "-g", "1g", "ldr.bin"},
     1,
     build_message_v3,
     "no images specified!\n",
     {}},
    {"NeitherExtractNorBuild", {"-o", "out.bin", "fw.bin"}, 1, usage_text, "", {{"out.bin", 0}}},
    {"NoArgumentLeft", {"-g", "mini"}, 1, usage_text, "", {}},
    {"TwoArgumentsLeft",
     {"-g", "mini", "-o", "out.bin", "-l", "k.bin", "ldr.bin", "extra"},
     1,
     usage_text,
     "",
     {{"out.bin", 0x4610}}},
    {"ScanningStopsAtFirstOperand",
     {"-g", "mini", "-o", "out.bin", "-l", "k.bin", "ldr.bin", "-v"},
     1,
     usage_text,
     "",
     {{"out.bin", 0x4610}}},
    {"MissingExtractedImage",
     {"-o", "out.bin", "-i", "missing.bin", "ldr.bin"},
     1,
     "",
     "Cannot open firmware image file missing.bin\n",
     {{"out.bin", 0}}},
    {"MissingRawImage",
     {"-o", "out.bin", "-l", "missing.bin", "ldr.bin"},
     1,
     "",
     "Cannot open linux image file missing.bin\n",
     {{"out.bin", 0}}},
    {"MissingLoader",
     {"-g", "mini", "-o", "out.bin", "-l", "k.bin", "missing.bin"},
     1,
     build_message_v3,
     "Cannot open loader image file missing.bin\n",
     {{"out.bin", 0x4610}}},
    {"MissingFirmware",
     {"-o", "out.bin", "-e", "0", "missing.bin"},
     1,
     "",
     "Cannot open firmware image file missing.bin\n",
     {{"out.bin", 0}}},
    {"ImageAfterExtract",
     {"-o", "out.bin", "-e", "0", "-i", "sys.bin", "fw.bin"},
     1,
     usage_text,
     "",
     {{"out.bin", 0}}},
    {"ExtractAfterImage",
     {"-o", "out.bin", "-l", "k.bin", "-e", "0", "fw.bin"},
     1,
     usage_text,
     "",
     {{"out.bin", 0x4410}}},
    {"SecondExtract", {"-o", "out.bin", "-e", "0", "-e", "0", "fw.bin"}, 1, usage_text, "", {}},
    {"RevisionAfterExtract",
     {"-o", "out.bin", "-e", "0", "-r", "210", "fw.bin"},
     1,
     usage_text,
     "",
     {}},
    {"ImageBeforeOutput",
     {"-i", "sys.bin", "-o", "out.bin", "ldr.bin"},
     1,
     usage_text,
     "",
     {{"out.bin", absent}}},
    {"RepeatedVerbose",
     {"-v", "-v", "-v", "-o", "out.bin", "-e", "0", "fw.bin"},
     0,
     "",
     "Warning: multiple -v options specified\nWarning: multiple -v options specified\n",
     {{"out.bin", extracted_length}}},
    {"GenerationDoesNotTurnExtractIntoBuild",
     {"-g", "mini", "-o", "out.bin", "-e", "0", "fw.bin"},
     0,
     "",
     "",
     {{"out.bin", extracted_length}}},
    {"ImageNumberWithoutDigitsIsZero",
     {"-o", "out.bin", "-e", "abc", "fw.bin"},
     0,
     "",
     "",
     {{"out.bin", extracted_length}}},
    {"ArgumentsJoinedToLetters",
     {"-gmini", "-oout.bin", "-lk.bin", "ldr.bin"},
     0,
     build_message_v3,
     "",
     {{"out.bin", built_length}}},
    {"DashThreeBuilds",
     {"-3", "-o", "out.bin", "-l", "k.bin", "ldr.bin"},
     0,
     build_message_v3,
     "",
     {{"out.bin", built_length}}},
    {"RsrcImageMissing",
     {"-g", "video", "-o", "out.bin", "-l", "k.bin", "ldr.bin"},
     1,
     build_message_v3,
     "Cannot open firmware image file apple_sw_5g_rcsc.bin\n",
     {{"out.bin", built_length}}},
    // The images already copied stay in the output: sys.bin's 0x30 bytes or k.bin's 0x10 at
    // 0x4400, where version 2 puts the first image.
    {"GenerationAfterExtractedImage",
     {"-o", "out.bin", "-i", "sys.bin", "-g", "mini", "ldr.bin"},
     1,
     "",
     late_generation,
     {{"out.bin", 0x4430}}},
    {"DashThreeAfterRawImage",
     {"-o", "out.bin", "-l", "k.bin", "-3", "ldr.bin"},
     1,
     "",
     late_generation,
     {{"out.bin", 0x4410}}},
    {"VersionTwoGenerationAfterImage",
     {"-o", "out.bin", "-l", "k.bin", "-g", "1g", "ldr.bin"},
     1,
     "",
     late_generation,
     {{"out.bin", 0x4410}}},
    {"SameGenerationAgainAfterImage",
     {"-g", "mini", "-o", "out.bin", "-l", "k.bin", "-g", "mini", "ldr.bin"},
     1,
     "",
     late_generation,
     {{"out.bin", 0x4610}}},
    {"BadGenerationAfterImageIsABadGeneration",
     {"-o", "out.bin", "-l", "k.bin", "-g", "6g", "ldr.bin"},
     1,
     "",
     bad_gen,
     {{"out.bin", 0x4410}}},
    // sys.bin at 0x4600, k.bin at 0x4800, the loader at 0x4A00.
    {"GenerationBeforeImages",
     {"-g", "mini", "-o", "out.bin", "-i", "sys.bin", "-l", "k.bin", "ldr.bin"},
     0,
     build_message_v3,
     "",
     {{"out.bin", 0x4C00}}},
    {"GenerationBetweenOutputAndImage",
     {"-o", "out.bin", "-3", "-l", "k.bin", "ldr.bin"},
     0,
     build_message_v3,
     "",
     {{"out.bin", built_length}}},
    {"GenerationTwiceBeforeImages",
     {"-g", "1g", "-g", "mini", "-o", "out.bin", "-l", "k.bin", "ldr.bin"},
     0,
     build_message_v3,
     "",
     {{"out.bin", built_length}}},
    {"GenerationAfterExtractStillExtracts",
     {"-o", "out.bin", "-e", "0", "-g", "mini", "fw.bin"},
     0,
     "",
     "",
     {{"out.bin", extracted_length}}},
    {"SixthImage",
     {"-g", "mini", "-o", "out.bin", "-l", "k.bin", "-l", "k.bin", "-l", "k.bin", "-l", "k.bin",
      "-l", "k.bin", "-l", "k.bin", "ldr.bin"},
     1,
     "",
     "Only 5 images supported\n",
     {{"out.bin", 0x4E10}}},
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const cli_case& row, std::ostream* os) {
    *os << row.name;
}

// ToolTest is already a gtest fixture, so the row comes in through WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class CommandLine : public ToolTest, public ::testing::WithParamInterface<cli_case> {};

// Writes the same four input files for each row, so a row differs only in its arguments and
// expectations. The status and stream checks are EXPECTs, so one mismatch does not hide the
// others.
TEST_P(CommandLine, StatusStreamsAndFiles) {
    const cli_case& row = GetParam();
    entry_fields image0;
    // With a version 3 header the data begin one sector after devOffset: 0x4400 + 0x200 = 0x4600,
    // where the pattern is put below.
    image0.devOffset = 0x4400;
    // extracted_length depends on this value: 0x200 + 0x20 = 0x220.
    image0.len = 0x20;
    std::string firmware = header(3);
    put(firmware, 0x4200, encode(image0));
    put(firmware, 0x4600, pattern(0x20, 1));
    write_file("fw.bin", firmware);
    write_file("k.bin", pattern(0x10, 2));
    // Must reach past the image entries, which start 0x100 bytes in at 40 bytes each. The two
    // images of GenerationBeforeImages need 0x100 + 2 x 40 = 0x150 bytes.
    write_file("ldr.bin", pattern(0x200, 3));
    entry_fields system;
    // Only these data bytes are copied into a build, not the entry in front of them, hence 0x4400
    // + 0x30 = 0x4430 in GenerationAfterExtractedImage.
    system.len = 0x30;
    write_file("sys.bin", extracted_image(system, pattern(0x30, 4)));

    // Neither missing.bin nor apple_sw_5g_rcsc.bin has been written at this point; the rows that
    // expect a failed open rely on that.
    const tool_result result = run(row.args);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    for (const auto& [name, length] : row.files) {
        if (length == absent) {
            EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
        } else {
            // An ASSERT, because file_size throws on a missing file. A failure here also skips the
            // row's remaining files.
            ASSERT_TRUE(std::filesystem::exists(path(name))) << name;
            // The cast avoids comparing signed with unsigned; absent, which would turn into a huge
            // number, was handled in the branch above.
            EXPECT_EQ(std::filesystem::file_size(path(name)), static_cast<std::uintmax_t>(length))
                << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<cli_case>& row) {
                             // Without this generator gtest would number the rows; with it a test
                             // reads Cases/CommandLine.StatusStreamsAndFiles/HelpAlone and can be
                             // filtered by name.
                             return std::string(row.param.name);
                         });

} // namespace
} // namespace tool_test
