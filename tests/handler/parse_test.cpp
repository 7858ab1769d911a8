#include "handler/parse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/capture_writer.h"

namespace tunegrab::handler {
namespace {

std::string ParseError(const std::string& address) {
    auto request = Parse(provider::ServiceSettings{}, address);
    return request ? std::string("a request") : request.error().Text();
}

TEST(Parse, DispatchesByTheLeftmostHostName) {
    struct Case {
        std::string address;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"https://www.example.com/song/1", "unsupported music address"},
        {"", "unsupported music address"},
        {"https://MUSIC.163.COM/song?id=1", "unsupported music address"},
        {"https://music-163-com/song?id=1", "unsupported music address"},
        {"https://www.kuwo_cn/play_detail/1", "unsupported music address"},
        {"https://music.163.com/song?id=x", "invalid netease music address"},
        {"music.163.com/song?id=x", "invalid netease music address"},
        {"https://y.qq.com/n/ryqq/mv/abc", "invalid qq music address"},
        {"https://i2.y.qq.com/n3/other/pages/details/mv.html?id=1", "invalid qq music address"},
        {"https://music.migu.cn/v3/music/song/x", "invalid migu music address"},
        {"https://www.kugou.com/song/#hash=", "invalid kugou music address"},
        {"http://www.kuwo.cn/play_detail/abc", "invalid kuwo music address"},
        // Kuwo's host found without its "www.", as users copy it.
        {"http://kuwo.cn/play_detail/abc", "invalid kuwo music address"},
        {"https://m.kuwo.cn/h5app/x", "invalid kuwo music address"},
        // Another service's host in the query: the first in the text wins.
        {"https://www.kuwo.cn/search?from=music.163.com", "invalid kuwo music address"},
        {"https://music.163.com/x?u=www.kuwo.cn", "invalid netease music address"},
        // Also as the end of a longer host or inside the path.
        {"https://notmusic.163.com/", "invalid netease music address"},
        {"https://example.com/y.qq.com/1", "invalid qq music address"},
        // A short-link host goes to the service's short-link recogniser,
        // also where its web host follows inside it.
        {"https://t1.kugou.com/", "invalid kugou short link"},
        {"https://t1.kugou.com/a/b", "invalid kugou short link"},
        {"https://t1.kugou.com/abc", "a request"},
        {"https://www.kugou.com/abc", "invalid kugou music address"},
        // Migu's share pages and short links have hosts of their own.
        {"https://h5.nf.migu.cn/app/v4/p/share/mv/index.html?id=1", "invalid migu music address"},
        {"https://c.migu.cn/", "invalid migu short link"},
        {"https://c.migu.cn/Ab3", "a request"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.address), c.outcome) << c.address;
}

TEST(Parse, ServiceParserLogsWhichParserRuns) {
    testing::CapturedDefaultLog log;
    scribe::SetLevel(scribe::LevelDebug);
    ParseError("https://www.kugou.com/");
    EXPECT_THAT(log.writer().All(), ::testing::HasSubstr("[DEBUG] Use kugou music parser\n"));
}

TEST(Parse, HostileAddressesAreJustText) {
    std::string metacharacters;
    while (metacharacters.size() < 1'000'000) metacharacters += "(.*)+[\\1]{9999}?|^$";
    EXPECT_EQ(ParseError(metacharacters), "unsupported music address");

    std::string near_misses;
    while (near_misses.size() < 1'000'000) near_misses += "music.163.co/";
    EXPECT_EQ(ParseError(near_misses), "unsupported music address");
    EXPECT_EQ(ParseError(near_misses + "music.163.com"), "invalid netease music address");
}

}  // namespace
}  // namespace tunegrab::handler
