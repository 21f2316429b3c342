// The tool script for the command processor: its exact bytes with CR LF between the lines and
// none after the second, every path double-quoted, "%" doubled; and the paths that no quoting
// makes safe, refused.
#include "work/tool_script.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

WorkFiles Paths() {
    WorkFiles files;
    files.ToolPath = "C:\\Temp dir\\tool.exe";
    files.AppleImagePath = "C:\\a&b\\apple";
    files.FirmwareDumpPath = "C:\\x^y\\(dump)";
    files.NewFirmwarePath = "C:\\100%\\new!firmware!";
    files.KernelPath = "C:\\%PATH%\\kernel";
    files.LoaderPath = "C:\\t\\loader";
    return files;
}

TEST(ToolScript, HoldsTheTwoCommandLinesWithEveryPathQuoted) {
    EXPECT_EQ(ToolScriptText(Paths()).value_or("(refused)"),
              "\"C:\\Temp dir\\tool.exe\" -g mini -o \"C:\\a&b\\apple\" -e 0 "
              "\"C:\\x^y\\(dump)\"\r\n"
              "\"C:\\Temp dir\\tool.exe\" -g mini -o \"C:\\100%%\\new!firmware!\" -i "
              "\"C:\\a&b\\apple\" -l \"C:\\%%PATH%%\\kernel\" \"C:\\t\\loader\"");
}

TEST(ToolScript, RefusesAPathThatQuotesCannotHold) {
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"double quote", "C:\\a\" & del x & \"\\loader"},
        {"line end", "C:\\a\r\ndel x\\loader"},
        {"control character", std::string("C:\\a\x1a\\loader")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(QuotedForScript(c.path));
        WorkFiles files = Paths();
        files.LoaderPath = c.path;
        EXPECT_FALSE(ToolScriptText(files));
    }
}

} // namespace
} // namespace sorvex
