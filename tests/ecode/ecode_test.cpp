/*
 * Pins each status number to its text and its tally, so that renumbering, rewording or re-sorting
 * a listed code fails here.
 */
#include "ecode/ecode.h"

#include <gtest/gtest.h>

namespace tunegrab::ecode {
namespace {

TEST(EcodeText, EveryCodeHasItsTextAndItsPlaceInTheReport) {
    // The numbers themselves are part of the failure log's format.
    struct Row {
        int code;
        std::string_view text;
        Tally tally;
    };
    const std::vector<Row> table = {
        {-1, "everything is ok", Tally::Success},
        {101, "parse url exception", Tally::Failure},
        {102, "already downloaded", Tally::Ignore},
        {103, "song unavailable", Tally::Ignore},
        {104, "build path exception", Tally::Failure},
        {105, "http request exception", Tally::Failure},
        {106, "api response exception", Tally::Failure},
        {107, "build file exception", Tally::Failure},
        {108, "file transfer exception", Tally::Failure},
    };
    for (const Row& row : table) {
        // Casting a plain integer ties the check to the number, not to an enumerator's name; a
        // mismatch prints the code and the loop goes on.
        EXPECT_EQ(Text(static_cast<Status>(row.code)), row.text) << row.code;
        EXPECT_EQ(Sort(static_cast<Status>(row.code)), row.tally) << row.code;
    }
    // Numbers with no row above: 0 falls between -1 and 101, 109 just past 108. Only Text is held
    // to an answer for them, not Sort.
    EXPECT_EQ(Text(static_cast<Status>(0)), "");
    EXPECT_EQ(Text(static_cast<Status>(109)), "");
}

}  // namespace
}  // namespace tunegrab::ecode
