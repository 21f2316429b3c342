// What is said of a chosen kernel or root image: each refusal names the file and the rule in both
// languages (the Japanese read back from its Shift-JIS bytes), and the summary carries the hash.
#include "shell/texts/chosen_system_texts.h"
#include "ui/shift_jis.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

// Fills in check results by hand, without making the files they name, and looks at the wording
// that comes back. Refused gives the fields that the refusals share, and each case then sets the
// detail that belongs to its problem: in File, Kernel or Image. The found hash is a row of b and
// the wanted one a row of a, so a text that swapped them would fail. The second test covers the
// texts for a file that is taken: the summary, and the warning for a forced kernel.
ChosenCheck Refused(ChosenProblem problem) {
    ChosenCheck check;
    check.Path = "C:\\Users\\me\\rootfs.img.xz";
    check.Problem = problem;
    check.File.Form = FileForm::Xz;
    check.File.Sha256 = std::string(64, 'b');
    check.WantedSha256 = std::string(64, 'a');
    return check;
}

TEST(ChosenSystemTexts, EachRefusalNamesTheFileAndTheRuleInBothLanguages) {
    struct Case {
        ChosenCheck check;
        ChosenFileRole role;
        const char* english;  // a part of it, after the file
        const char* japanese; // a part of it
    };
    ChosenCheck missing = Refused(ChosenProblem::File);
    // Two fields lead to this text: the problem says that it is not a file, and the kind of path
    // says why.
    missing.File.Problem = ChosenFileProblem::NotAFile;
    missing.File.Look.Kind = platform::PathKind::Missing;
    ChosenCheck damaged = Refused(ChosenProblem::File);
    damaged.File.Problem = ChosenFileProblem::DamagedStream;
    damaged.File.Detail = "unexpected end of input";
    ChosenCheck unsupported = Refused(ChosenProblem::File);
    // The form stays Xz from Refused, which is where the "xz" in the expected text comes from.
    unsupported.File.Problem = ChosenFileProblem::FormNotSupported;
    ChosenCheck elf = Refused(ChosenProblem::Kernel);
    elf.Kernel = KernelProblem::Elf;
    ChosenCheck feature = Refused(ChosenProblem::RootImage);
    // The size of 4096000 would fit the partition, so the feature is the sole ground for refusal.
    // The size in the suggested command is the partition's own: 32130 * 1024 = 32901120.
    feature.Image = {RootImageProblem::UnsupportedFeature, 4096000, "metadata_csum"};
    ChosenCheck large = Refused(ChosenProblem::RootImage);
    large.Image = {RootImageProblem::LargerThanPartition, 40960000};
    // The first English part begins with "cannot be used:", which pins the reason directly behind
    // the colon.
    const Case cases[] = {
        {missing, ChosenFileRole::RootImage, "cannot be used: there is no such file",
         "そのファイルはありません"},
        {damaged, ChosenFileRole::RootImage,
         "its xz stream is damaged or cut short (unexpected end of input)",
         "xz の圧縮データが壊れているか途中で切れています"},
        {unsupported, ChosenFileRole::RootImage, "compressed with xz, which this build",
         "先に展開するか、gzip で圧縮してください"},
        {Refused(ChosenProblem::HashDiffers), ChosenFileRole::RootImage,
         "its SHA-256 is bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb, not the "
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa that was given",
         "公開されたファイルではありません"},
        {elf, ChosenFileRole::Kernel, "objcopy -O binary vmlinux Image", "ELF ファイルです"},
        {feature, ChosenFileRole::RootImage,
         "the file system feature metadata_csum, which the player's ext3 kernel cannot mount: "
         "make it again with mke2fs -t ext3 -I 128 FILE 32130k",
         "マウントできない機能 metadata_csum を使っています"},
        {large, ChosenFileRole::RootImage,
         "its file system is 40960000 bytes, more than the Linux partition's 32901120",
         "ファイルシステムが 40960000 バイトで"},
    };
    for (const Case& c : cases) {
        const InstallReason refusal = ChosenRefusal(c.check, c.role);
        // The cases have no names, so a failure is told apart by its English text.
        SCOPED_TRACE(refusal.English);
        // The expected parts are UTF-8 literals, so the Shift-JIS text has to be converted before
        // the search.
        const std::string japanese = ShiftJisToUtf8(refusal.Japanese);
        EXPECT_NE(refusal.English.find("\"" + c.check.Path + "\" cannot be used: "),
                  std::string::npos);
        EXPECT_NE(refusal.English.find(c.english), std::string::npos);
        // The path holds backslashes, so byte 0x5C must come back from the conversion as a
        // backslash and not as a yen sign.
        EXPECT_NE(japanese.find("\"" + c.check.Path + "\""), std::string::npos) << japanese;
        EXPECT_NE(japanese.find(c.japanese), std::string::npos) << japanese;
    }
}

TEST(ChosenSystemTexts, TheSummaryGivesTheFormTheLengthsAndTheHash) {
    ChosenCheck check;
    check.Path = "/home/me/rootfs.img.xz";
    check.File.Form = FileForm::Xz;
    // The file, its unpacked content and the file system have three different lengths, so a number
    // in the wrong place shows.
    check.File.FileLength = 1234567;
    check.File.ContentLength = 32901120;
    check.File.Sha256 = std::string(64, 'c');
    check.Image.FileSystemSize = 16384000;
    const InstallReason summary = ChosenSummary(check, ChosenFileRole::RootImage);
    // Compared whole, with the line break and the indent before the hash; of the Japanese, just
    // the label and the path are looked for.
    EXPECT_EQ(summary.English,
              "Root image: /home/me/rootfs.img.xz (1234567 bytes, xz; 32901120 bytes unpacked; its "
              "file system: 16384000 bytes)\n  SHA-256: " +
                  std::string(64, 'c'));
    EXPECT_NE(ShiftJisToUtf8(summary.Japanese).find("ルートイメージ: /home/me/rootfs.img.xz"),
              std::string::npos);

    // Problem keeps its default here: the kernel's fault is recorded in Kernel alone, and the
    // result is a warning instead of a refusal.
    ChosenCheck forced;
    forced.Path = "/home/me/Image";
    forced.Kernel = KernelProblem::NoArmBranch;
    // Ends the test if there is no warning, before the next statement dereferences it.
    ASSERT_TRUE(ChosenWarning(forced, ChosenFileRole::Kernel));
    EXPECT_NE(
        ChosenWarning(forced, ChosenFileRole::Kernel)->English.find("--force-kernel was given"),
        std::string::npos);
    // Nothing but this field changes, so the warning must depend on it and not on the role or the
    // path.
    forced.Kernel = KernelProblem::None;
    EXPECT_FALSE(ChosenWarning(forced, ChosenFileRole::Kernel));
}

} // namespace
} // namespace sorvex
