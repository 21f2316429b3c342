// The window's texts: English letter for letter, Japanese as Shift-JIS bytes that read exactly as
// they should once converted for display.
#include "shell/texts/texts.h"
#include "shell/window/fonts.h"
#include "shell/window/window_path.h"
#include "ui/shift_jis.h"

#include <gtest/gtest.h>

namespace {

// Holds the window's texts, fonts and path conversion to literals written here in UTF-8. Each
// table row names a field by member pointer, so one row checks that field in both the English and
// the Japanese set. Japanese results go through ShiftJisToUtf8 before they are compared, so the
// later test of that converter backs the others.
struct Expected {
    const char* WindowTexts::*field;
    const char* english;
    const char* japanese;
};

// A button keeps the same Alt letter in both languages; the Japanese captions put it in
// parentheses after the text, as in (&N).
const Expected Table[] = {
    {&WindowTexts::Caption, "Sorvex Installer for Mini", "ミニ用ソルベックスインストーラー"},
    {&WindowTexts::StartPrompt, "Click \"Next\" to start intallation",
     "インストールを開始するには「次へ」をクリック"},
    {&WindowTexts::NotFound, "iPod is not found", "アイポッドが見つかりません"},
    {&WindowTexts::RunAsAdministrator, "Run the installer as administrator",
     "管理者として実行してください"},
    {&WindowTexts::Installing, "Now Installing", "インストール中"},
    {&WindowTexts::Done, "The installation completed successfully", "インストール完了"},
    {&WindowTexts::NextButton, "&Next >", "次へ > (&N)"},
    {&WindowTexts::FinishButton, "&Finish", "終了(&F)"},
    {&WindowTexts::CancelButton, "&Cancel", "取り消し(&C)"},
    {&WindowTexts::RestoreButton, "&Restore", "復元(&R)"},
    {&WindowTexts::Restoring, "Now Restoring", "復元中"},
    {&WindowTexts::Restored, "The restore completed successfully", "復元完了"},
    {&WindowTexts::RestoreFailed, "Failed In Restore", "復元に失敗しました"},
};

TEST(Texts, EnglishAreAsciiLetterForLetterAndJapaneseDecodeExactly) {
    for (const auto& [field, english, japanese] : Table) {
        EXPECT_STREQ(EnglishTexts.*field, english);
        const std::string stored = JapaneseTexts.*field;
        EXPECT_EQ(ShiftJisToUtf8(stored), japanese);
        // Without this, text stored as UTF-8 would go unnoticed if the converter passed it through
        // unchanged.
        EXPECT_NE(stored, japanese) << "stored as Shift-JIS, not as UTF-8: " << japanese;
    }
    EXPECT_STREQ(FailureMessage, "Failed In Installation");
    // Comparing addresses asks for the shared set itself, not a copy with equal texts.
    EXPECT_EQ(&TextsFor(true), &JapaneseTexts);
    EXPECT_EQ(&TextsFor(false), &EnglishTexts);
}

TEST(Texts, NotFoundAddsTheRightsLineOnlyWhenDrivesWereRefused) {
    EXPECT_EQ(NotFoundText(EnglishTexts, false), "iPod is not found");
    EXPECT_EQ(NotFoundText(EnglishTexts, true),
              "iPod is not found\nRun the installer as administrator");
    EXPECT_EQ(ShiftJisToUtf8(NotFoundText(JapaneseTexts, true)),
              "アイポッドが見つかりません\n管理者として実行してください");
}

TEST(Fonts, AreTheFullWidthGothicInShiftJisAtTwelveAndSixteenPixels) {
    for (const ui::TFont& font : {WindowFont(), StatusFont()}) {
        EXPECT_EQ(ShiftJisToUtf8(font.Name), "ＭＳ Ｐゴシック");
        EXPECT_EQ(font.Charset, ui::FontCharset::ShiftJis);
        EXPECT_EQ(font.Color, ui::SystemColor::WindowText);
    }
    // A negative height follows the Windows font convention: the size of the characters
    // themselves, without the leading a positive cell height includes.
    EXPECT_EQ(WindowFont().Height, -12);
    EXPECT_EQ(StatusFont().Height, -16);
}

TEST(ShiftJis, PassesAsciiAndMarksEachBadByte) {
#ifdef _WIN32
    GTEST_SKIP() << "the Win32 window shows its texts through the system's own converter, which "
                    "maps bytes outside the code page as the system does";
#endif
    EXPECT_EQ(ShiftJisToUtf8("Plain ASCII \\ ~"), "Plain ASCII \\ ~");
    // 0x83 opens a two-byte character, but the text ends there, so the lone lead byte gives one
    // U+FFFD.
    EXPECT_EQ(ShiftJisToUtf8("a\x83"), "a\xef\xbf\xbd");
    // Decoding picks up again right after a bad byte: 0xff is marked alone, and 0x82 0xa0 still
    // reads as one kana.
    EXPECT_EQ(ShiftJisToUtf8("\xff\x82\xa0"), "\xef\xbf\xbd"
                                              "あ");
    EXPECT_EQ(ShiftJisToUtf8(""), "");
}

// A path comes as UTF-8 and is shown in the window's code page: a Japanese folder reads as it is,
// and a letter the code page has not, or a byte that is no UTF-8, is never shown as another one.
TEST(PathForTheWindow, ReadsAsThePathWhereTheCodePageHasItsLetters) {
    EXPECT_EQ(ShiftJisToUtf8(PathForTheWindow("/home/ミカ/イメージ/rootfs.img")),
              "/home/ミカ/イメージ/rootfs.img");
    // The code page has Cyrillic letters too, and the backslashes must come through as they are.
    EXPECT_EQ(ShiftJisToUtf8(PathForTheWindow("C:\\Users\\Мика\\zImage")),
              "C:\\Users\\Мика\\zImage");
    const std::string emoji = ShiftJisToUtf8(PathForTheWindow("/home/mika/\xF0\x9F\x98\x80.img"));
    // The text on both sides of the emoji must survive; how many question marks stand for its four
    // UTF-8 bytes is left open.
    EXPECT_EQ(emoji.substr(0, 11), "/home/mika/");
    EXPECT_EQ(emoji.substr(emoji.size() - 4), ".img");
    EXPECT_NE(emoji.find('?'), std::string::npos) << emoji;
    // 0xFF never occurs in UTF-8. The result is plain ASCII, so it is compared without converting
    // it back.
    EXPECT_EQ(PathForTheWindow("/home/mika/\xFF.img"), "/home/mika/?.img");
}

} // namespace
