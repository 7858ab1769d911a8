#include "utils/error.h"

#include <gtest/gtest.h>

namespace tunegrab {
namespace {

TEST(Errorf, WrapKeepsTheCauseReachable) {
    const Error cause("connection reset");
    const Error outer = Errorf("SongRequest: GetSong api request error: %w", cause);
    EXPECT_EQ(outer.Text(), "SongRequest: GetSong api request error: connection reset");
    ASSERT_NE(outer.Cause(), nullptr);
    EXPECT_EQ(outer.Cause()->Text(), "connection reset");

    const Error twice = Errorf("run: %w", outer);
    EXPECT_EQ(twice.Root().Text(), "connection reset");
}

TEST(Errorf, WrapTakesTheArgumentOfItsOwnDirective) {
    const Error first("first"), second("second");
    const Error outer = Errorf("%d%% %s then %w", 100, first, second);
    EXPECT_EQ(outer.Text(), "100% first then second");
    ASSERT_NE(outer.Cause(), nullptr);
    EXPECT_EQ(outer.Cause()->Text(), "second");
}

TEST(Errorf, WithoutWrapThereIsNoCause) {
    const Error plain = Errorf("status code %d expected but got: %d", 200, 404);
    EXPECT_EQ(plain.Text(), "status code 200 expected but got: 404");
    EXPECT_EQ(plain.Cause(), nullptr);
    EXPECT_EQ(&plain.Root(), &plain);
}

}  // namespace
}  // namespace tunegrab
