#include "provider/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace tunegrab::provider {
namespace {

TEST(UserAgents, FourteenWithTheFirstTwice) {
    const auto& agents = UserAgents();
    ASSERT_EQ(agents.size(), 14u);
    EXPECT_EQ(agents[0], agents[1]);
    EXPECT_EQ(std::set<std::string_view>(agents.begin(), agents.end()).size(), 13u);
    std::set<std::string> chosen;
    for (int i = 0; i < 200; ++i) chosen.insert(chooseUserAgent());
    EXPECT_GT(chosen.size(), 5u);
    for (const auto& agent : chosen) EXPECT_THAT(agents, ::testing::Contains(agent));
}

TEST(WithSiteCookies, CookiesReachOnlyTheHostsTheyBelongTo) {
    kite::Cookie session, host_only;
    session.Name = "MUSIC_U", session.Value = "s", session.Domain = ".music.163.com";
    host_only.Name = "__csrf", host_only.Value = "c";
    const auto option = WithSiteCookies({session, host_only}, "music.163.com:443");
    struct Case {
        std::string address;
        std::string cookies;
    };
    for (const Case& c : std::vector<Case>{
             {"https://music.163.com/weapi/song", "MUSIC_U=s; __csrf=c"},
             {"https://interface.music.163.com/x", "MUSIC_U=s"},
             {"http://m701.music.126.net/track.mp3", ""},
             {"http://evilmusic.163.com/", ""},
         }) {
        kite::Request request{"GET", *kite::Url::Parse(c.address), {}, std::nullopt};
        ASSERT_TRUE(option(request).has_value());
        EXPECT_EQ(request.Header.Get("Cookie"), c.cookies) << c.address;
    }
}

}  // namespace
}  // namespace tunegrab::provider
