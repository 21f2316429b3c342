// The tool script for sh: its exact bytes, every path single-quoted whatever it holds.
#include "work/tool_script.h"

#include <gtest/gtest.h>

namespace sorvex {
namespace {

TEST(ToolScript, HoldsTheTwoCommandLinesWithEveryPathQuoted) {
    WorkFiles files;
    files.ToolPath = "/t/it's/tool.bin";
    files.AppleImagePath = "/t/a b";
    files.FirmwareDumpPath = "/t/$(dump)";
    files.NewFirmwarePath = "/t/new;firmware";
    files.KernelPath = "/t/`kernel`";
    files.LoaderPath = "/t/loader\"";
    EXPECT_EQ(ToolScriptText(files).value_or("(refused)"),
              "'/t/it'\\''s/tool.bin' -g mini -o '/t/a b' -e 0 '/t/$(dump)'\n"
              "'/t/it'\\''s/tool.bin' -g mini -o '/t/new;firmware' -i '/t/a b' -l '/t/`kernel`' "
              "'/t/loader\"'");
}

} // namespace
} // namespace sorvex
