// The root images are the same bytes whoever makes them and whenever: the test makes each image
// again with its build's own recipe, at another time, with another umask, time zone and locale.
#include "rootfs_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

namespace {

class RootImageBuild : public testing::TestWithParam<const char*> {};

TEST_P(RootImageBuild, MakingItAgainGivesTheSameBytes) {
    const TempDir dir;
    const auto again = dir.Path() / "again.img";
    const auto result = RunTool("umask 077; TZ=Asia/Tokyo LC_ALL=C.UTF-8 sh " +
                                Quoted(RecipePath(GetParam())) + " " + Quoted(again));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(ReadBytes(again) == ReadBytes(ImagePath(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Languages, RootImageBuild, testing::Values("en", "ja"),
                         [](const auto& variant) { return std::string(variant.param); });

} // namespace
