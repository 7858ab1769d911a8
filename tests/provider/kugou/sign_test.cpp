#include "provider/kugou/sign.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "provider/kugou/login.h"
#include "support/digest.h"

namespace tunegrab::provider::kugou {
namespace {

// Each expected value is the MD5 of the string the protocol notes spell
// out, written by hand: salt, the sorted pairs, the body, salt.
TEST(KugouShareSignature, IsTheMd5OfTheSortedPairsBodyAndSalt) {
    struct Case {
        std::string query;
        std::string body;
        std::string spelled;
    };
    for (const Case& c : std::vector<Case>{
             {"b=2&a=1", "", "Sa=1b=2S"},
             {"dfid=-&appid=1005&mid=0", R"({"ret_info":1})",
              R"(Sappid=1005dfid=-mid=0{"ret_info":1}S)"},
             // Sorted as texts: "page=10" before "page=2", "pagesize" after.
             {"page=2&pagesize=300&page=10", "", "Spage=10page=2pagesize=300S"},
             // Empty pieces are no pairs.
             {"&x=1&&", "", "Sx=1S"},
             {"", "body", "SbodyS"},
         }) {
        EXPECT_EQ(ShareSignature(c.query, c.body, "S"), testing::Md5(c.spelled)) << c.query;
    }
}

// A login's mid is its guid's MD5 read as one number, in decimal (the
// protocol notes' check value); a device is made anew each time.
TEST(KugouDevice, TheMidIsTheGuidsDigestInDecimal) {
    EXPECT_EQ(MidOf("test"), "12707736894140473154801792860916528374");
    const Device one = NewDevice();
    const Device two = NewDevice();
    EXPECT_EQ(one.guid.size(), 32u);
    EXPECT_EQ(one.mid, MidOf(one.guid));
    EXPECT_NE(one.guid, two.guid);
}

}  // namespace
}  // namespace tunegrab::provider::kugou
