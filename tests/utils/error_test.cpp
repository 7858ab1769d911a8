/*
 * Checks how errors are formatted and chained: Wrap attaches a cause, Cause steps to it and Root
 * follows the chain to its end.
 */
#include "utils/error.h"

#include <gtest/gtest.h>

namespace tunegrab {
namespace {

TEST(Errorf, WrapKeepsTheCauseReachable) {
    const Error cause("connection reset");
    // The cause is passed twice: first as the link to keep, then as the argument that fills the
    // placeholder.
    const Error outer = Wrap(cause, "SongRequest: GetSong api request error: {}", cause);
    EXPECT_EQ(outer.Text(), "SongRequest: GetSong api request error: connection reset");
    ASSERT_NE(outer.Cause(), nullptr);
    EXPECT_EQ(outer.Cause()->Text(), "connection reset");

    const Error twice = Wrap(outer, "run: {}", outer);
    EXPECT_EQ(twice.Root().Text(), "connection reset");
}

TEST(Errorf, WrapKeepsTheCauseItIsGivenAmongOtherErrors) {
    const Error first("first"), second("second");
    // Both errors appear in the text, but only the first argument becomes the cause.
    const Error outer = Wrap(second, "{}% {} then {}", 100, first, second);
    EXPECT_EQ(outer.Text(), "100% first then second");
    ASSERT_NE(outer.Cause(), nullptr);
    EXPECT_EQ(outer.Cause()->Text(), "second");
}

TEST(Errorf, WithoutWrapThereIsNoCause) {
    const Error plain = Errorf("status code {} expected but got: {}", 200, 404);
    EXPECT_EQ(plain.Text(), "status code 200 expected but got: 404");
    EXPECT_EQ(plain.Cause(), nullptr);
    // An error without a cause is its own root, the same object and not a copy.
    EXPECT_EQ(&plain.Root(), &plain);
}

}  // namespace
}  // namespace tunegrab
