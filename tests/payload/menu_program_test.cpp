// The player's menu program, both language builds run under qemu-arm as the player's start-up
// script runs it: the menu, the music list, the system line, and what it says to a wrong choice.
#include "rootfs_support.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/program_run.h"
#include "tests/fixtures/test_directory.h"

#include <gtest/gtest.h>

namespace {

namespace fixtures = sorvex::fixtures;

// Runs each language's menu program under qemu-arm with typed input and a directory standing for
// the music partition, then searches the output for that language's texts. One MenuTexts holds
// everything a language is expected to print, so every test body is written once and run for both.
// The fixture's Run does the work, and the tests differ in what they type and in what they put in
// the directory beforehand.
struct MenuTexts {
    const char* language;
    std::vector<std::string> menu;
    std::string musicHeading;
    std::string noMusic;
    std::string unreadable;
    std::string aboutHeading;
    std::string unknownChoice;
    std::string goodbye;
};

// GoogleTest finds this by argument type and uses it to show the parameter, so failures name the
// language.
void PrintTo(const MenuTexts& texts, std::ostream* out) {
    *out << texts.language;
}

class MenuProgramTest : public testing::TestWithParam<MenuTexts> {
  protected:
    // The menu's output for the typed lines, with the music partition at musicDir.
    std::string Run(const std::string& typed, const std::filesystem::path& musicDir) const {
        // The typed text goes through printf's %s, so percent signs and backslashes in it stay as
        // they are. A shell pipeline returns the status of its last command, which here is the
        // menu program under qemu.
        const auto result = fixtures::RunCapturing(
            {"/bin/sh", "-c",
             "printf '%s' " + fixtures::Quoted(typed) + " | " SORVEX_QEMU_ARM " " +
                 fixtures::Quoted(MenuPath(GetParam().language)) + " " +
                 fixtures::Quoted(musicDir)});
        // This has to be EXPECT: the ASSERT macros return without a value and so do not compile in
        // a function that returns a string.
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
    // GoogleTest builds a new fixture object for each test, so files written by one test are not
    // seen by the next.
    fixtures::TestDirectory dir_;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_P(MenuProgramTest, ShowsItsMenuAndEndsAtTheEndOfInput) {
    const auto output = Run("", dir_.Path());
    for (const auto& line : GetParam().menu)
        EXPECT_TRUE(Contains(output, line + "\n")) << line << "\n" << output;
    EXPECT_TRUE(Contains(output, GetParam().goodbye)) << output;
}

TEST_P(MenuProgramTest, ListsTheMusicInNameOrder) {
    // The files are created in the reverse of name order, so a program that lists them in order of
    // creation would not pass.
    for (const char* name : {"b-side.mp3", "a-side.ogg"})
        fixtures::WriteFile(dir_.File(name), {'x'});
    const auto output = Run("1\n0\n", dir_.Path());
    EXPECT_TRUE(Contains(output, GetParam().musicHeading + "\n  a-side.ogg\n  b-side.mp3\n"))
        << output;
}

TEST_P(MenuProgramTest, SaysWhenThereIsNoMusicOrTheDiskCannotBeRead) {
    EXPECT_TRUE(Contains(Run("1\n", dir_.Path()), GetParam().noMusic));
    // Nothing creates "missing", so the program is given a path that cannot be opened, unlike the
    // empty directory above.
    EXPECT_TRUE(Contains(Run("1\n", dir_.File("missing")), GetParam().unreadable));
}

TEST_P(MenuProgramTest, TellsTheSystemAndAnswersAWrongChoice) {
    // No 0 is typed, so after the wrong choice the program has to end at the end of input, still
    // with status 0.
    const auto output = Run("2\n7\n", dir_.Path());
    EXPECT_TRUE(Contains(output, GetParam().aboutHeading + "\n  Linux ")) << output;
    EXPECT_TRUE(Contains(output, GetParam().unknownChoice)) << output;
}

// The last argument names each instance by its language, so the names must be unique and hold only
// characters that GoogleTest allows.
INSTANTIATE_TEST_SUITE_P(Languages, MenuProgramTest,
                         testing::Values(MenuTexts{"en",
                                                   {"Sorvex for Mini", "1  Music",
                                                    "2  About this player", "0  Quit"},
                                                   "Music on the player:",
                                                   "No music found.",
                                                   "The music partition cannot be read.",
                                                   "This player runs:",
                                                   "Please choose 1, 2 or 0.",
                                                   "Goodbye."},
                                         MenuTexts{"ja",
                                                   {"Sorvex for Mini メニュー", "1  音楽",
                                                    "2  このプレーヤーについて", "0  終了"},
                                                   "プレーヤーの音楽:",
                                                   "音楽が見つかりません。",
                                                   "音楽パーティションを読めません。",
                                                   "このプレーヤーのシステム:",
                                                   "1、2、0 のどれかを選んでください。",
                                                   "終了します。"}),
                         [](const auto& variant) { return std::string(variant.param.language); });

} // namespace
