// The loader's link refuses what would tie the loader to one place in memory: initialised or
// zeroed data and a global offset table. Each case links the loader as the build does, with one
// more source.
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/program_run.h"
#include "tests/fixtures/test_directory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fixtures = sorvex::fixtures;

// Runs the ARM compiler to show that the loader still links with ordinary extra code and is
// refused with code that needs data sections or a global offset table. LinkLoaderWith writes one C
// source into a scratch directory, links it with the loader's own arguments and returns the
// outcome together with the captured output. The tests judge both, because the exit status alone
// does not tell why a link failed.
struct LinkResult {
    bool linked;
    std::string messages;
};

LinkResult LinkLoaderWith(const std::string& source, const std::string& flag) {
    const fixtures::TestDirectory scratch;
    const std::string sourcePath = scratch.File("extra.c");
    fixtures::WriteFile(sourcePath, fixtures::Bytes(source.begin(), source.end()));
    // GCC reads further arguments from the file named after the @, so the build's own link
    // arguments come first and the extra source follows them.
    std::vector<std::string> arguments{ARM_GCC, std::string("@") + LOADER_LINK_ARGUMENTS};
    // An empty string would still reach the compiler as an argument of its own, so no flag must
    // mean no element.
    if (!flag.empty())
        arguments.push_back(flag);
    arguments.insert(arguments.end(), {sourcePath, "-o", scratch.File("loader.elf")});
    const fixtures::CapturedRun link = fixtures::RunCapturing(arguments);
    return {link.status == 0, link.output};
}

TEST(LoaderLink, LinksWithMoreCode) {
    LinkResult result = LinkLoaderWith("int twice(int x) { return 2 * x; }\n", "");
    EXPECT_TRUE(result.linked) << result.messages;
}

TEST(LoaderLink, RefusesWhatTiesTheLoaderToOnePlace) {
    struct Case {
        const char* name;
        const char* source;
        const char* flag;
        const char* message;
    };
    const Case cases[] = {
        {"initialised data", "int counter = 1;\nint next_count(void) { return counter++; }\n", "",
         "the loader must hold no .data"},
        {"zeroed data", "int counter;\nint next_count(void) { return counter++; }\n", "",
         "the loader must hold no .bss"},
        {"a table of addresses",
         "static const char* const names[] = {\"rew\", \"menu\"};\n"
         "const char* name_of(int i) { return names[i]; }\n",
         "", "the loader must hold no .data"},
        {"a global offset table",
         "extern const int limit;\nconst int limit = 5;\n"
         "const int* limit_address(void) { return &limit; }\n",
         "-fpic", "the loader must need no GOT"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LinkResult result = LinkLoaderWith(test.source, test.flag);
        EXPECT_FALSE(result.linked);
        // A source that did not compile would also leave linked false; the message shows that the
        // intended rule refused it.
        EXPECT_NE(result.messages.find(test.message), std::string::npos) << result.messages;
    }
}

} // namespace
