// The root images are the same bytes whoever makes them and whenever: the test makes each image
// again with its build's own recipe, at another time, with another umask, time zone and locale.
#include "rootfs_support.h"
#include "tests/fixtures/bytes.h"
#include "tests/fixtures/program_run.h"
#include "tests/fixtures/test_directory.h"

#include <gtest/gtest.h>

namespace {

namespace fixtures = sorvex::fixtures;

class RootImageBuild : public testing::TestWithParam<const char*> {};

TEST_P(RootImageBuild, MakingItAgainGivesTheSameBytes) {
    const fixtures::TestDirectory dir;
    const auto again = dir.File("again.img");
    const auto result = fixtures::RunCapturing({"/bin/sh", "-c",
                                                "umask 077; TZ=Asia/Tokyo LC_ALL=C.UTF-8 sh " +
                                                    fixtures::Quoted(RecipePath(GetParam())) + " " +
                                                    fixtures::Quoted(again)});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fixtures::ReadFile(again) == fixtures::ReadFile(ImagePath(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Languages, RootImageBuild, testing::Values("en", "ja"),
                         [](const auto& variant) { return std::string(variant.param); });

} // namespace
