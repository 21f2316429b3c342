// The system's default language from its locale files.
#include "platform/linux/locale_setting.h"
#include "tests/fixtures/test_directory.h"

#include <fstream>
#include <gtest/gtest.h>

namespace sorvex::platform {
namespace {

TEST(LangSetting, ReadsTheLastAssignmentAsTheShellWould) {
    // Each pair is a file's text and the value expected from it. A commented-out assignment is
    // skipped, quotes, a leading export and trailing blanks with a carriage return are dropped,
    // and LANGUAGE does not pass for LANG. With two assignments the later wins, even without a
    // final newline.
    const std::pair<const char*, const char*> cases[] = {
        {"LANG=ja_JP.UTF-8\n", "ja_JP.UTF-8"},
        {"# LANG=ja_JP.UTF-8\nLANG=en_US.UTF-8\n", "en_US.UTF-8"},
        {"LANG=\"ja_JP.eucJP\"\n", "ja_JP.eucJP"},
        {"  export LANG='ja'  \r\n", "ja"},
        {"LANGUAGE=ja_JP\nLC_ALL=ja_JP.UTF-8\n", ""},
        {"LANG=en_GB.UTF-8\nLANG=ja_JP.UTF-8", "ja_JP.UTF-8"},
        {"", ""},
    };
    for (const auto& [text, lang] : cases) {
        EXPECT_EQ(LangSetting(text), lang) << text;
    }
}

class LocaleFiles : public testing::Test {
  protected:
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = dir_.File(name);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before a test reads it.
        std::ofstream(path) << text;
        return path;
    }
    std::string Missing() const { return dir_.File("missing"); }

    sorvex::fixtures::TestDirectory dir_;
};

TEST_F(LocaleFiles, FirstFileThatSetsLangDecides) {
    const std::string japanese = File("ja", "LANG=ja_JP.UTF-8\n");
    const std::string english = File("en", "LANG=en_US.UTF-8\n");
    // LC_MESSAGES is Japanese here but does not count, so the search moves on to the next file as
    // it does for a missing one.
    const std::string silent = File("none", "# nothing set\nLC_MESSAGES=ja_JP.UTF-8\n");
    EXPECT_TRUE(SystemDefaultLanguageIsJapanese({japanese, english}));
    EXPECT_FALSE(SystemDefaultLanguageIsJapanese({english, japanese}));
    EXPECT_TRUE(SystemDefaultLanguageIsJapanese({Missing(), silent, japanese}));
    EXPECT_FALSE(SystemDefaultLanguageIsJapanese({Missing(), silent}));
    EXPECT_FALSE(SystemDefaultLanguageIsJapanese({}));
    // jv_ID shares only its first letter with ja, so matching on "j" alone would wrongly pass.
    EXPECT_FALSE(SystemDefaultLanguageIsJapanese({File("jav", "LANG=jv_ID\n")}));
}

TEST(SystemLocaleFiles, AreDebiansThenSystemdsSetting) {
    // The order matters, because the first file that sets LANG decides.
    EXPECT_EQ(SystemLocaleFiles(),
              (std::vector<std::string>{"/etc/default/locale", "/etc/locale.conf"}));
}

} // namespace
} // namespace sorvex::platform
