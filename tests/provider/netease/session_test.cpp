// A browser's session imported as the stored one: only what belongs to the
// NetEase web host, with its expiry, and nothing at all from a file or value
// that does not read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "provider/netease/login.h"
#include "support/temp_dir.h"

namespace tunegrab::provider::netease {
namespace {

using ::testing::HasSubstr;

const auto kNow = std::chrono::system_clock::from_time_t(1'800'000'000);  // 2027-01-15

std::vector<std::string> Names(const conf::Config& config) {
    std::vector<std::string> names;
    for (const kite::Cookie& cookie : config.Cookies) names.push_back(cookie.Name);
    return names;
}

TEST(ImportSession, TakesTheWebHostsCookiesFromACookiesFile) {
    testing::TempDir dir;
    const std::string file = (dir / "cookies.txt").string();
    testing::WriteText(file,
                       "# Netscape HTTP Cookie File\n"
                       "#HttpOnly_.music.163.com\tTRUE\t/\tTRUE\t1900000000\tMUSIC_U\tu\n"
                       "music.163.com\tFALSE\t/\tFALSE\t0\t__csrf\tc\n"
                       ".163.com\tTRUE\t/\tFALSE\t1900000000\tNMTID\tn\n"
                       "interface.music.163.com\tFALSE\t/\tFALSE\t1900000000\telsewhere\tx\n"
                       ".evilmusic.163.com\tTRUE\t/\tFALSE\t1900000000\tevil\tx\n"
                       ".google.com\tTRUE\t/\tFALSE\t1900000000\tSID\tsecret\n"
                       ".music.163.com\tTRUE\t/\tFALSE\t1000000000\texpired\tx\n");
    Settings settings;
    conf::Config config;
    auto imported = ImportSession(settings, config, file, kNow);
    ASSERT_TRUE(imported.has_value()) << imported.error().Text();
    EXPECT_EQ(*imported, 3u);
    EXPECT_EQ(Names(config), (std::vector<std::string>{"MUSIC_U", "__csrf", "NMTID"}));
    const kite::Cookie& session = config.Cookies[0];
    EXPECT_EQ(session.Domain, ".music.163.com");
    EXPECT_TRUE(session.HttpOnly);
    EXPECT_TRUE(session.Secure);
    EXPECT_EQ(session.Expires.unix_seconds, 1'900'000'000);
    // A host-only cookie stays the web host's own; a session cookie lasts a day.
    EXPECT_EQ(config.Cookies[1].Domain, "");
    EXPECT_EQ(config.Cookies[1].Expires.unix_seconds, 1'800'000'000 + 24 * 3600);
}

TEST(ImportSession, FilesAndValuesThatDoNotReadStoreNothing) {
    testing::TempDir dir;
    struct Case {
        std::string file;   // content; empty: the setting is used
        std::string value;  // TUNEGRAB_NETEASE_COOKIE
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {"music.163.com\tTRUE\t/\tFALSE\t0\tMUSIC_U\n\nbroken line\n", "",
              "cookies.txt: line 3: expected 7 tab-separated fields"},
             {".google.com\tTRUE\t/\tFALSE\t0\tMUSIC_U\tv\n", "",
              "cookies.txt holds no unexpired MUSIC_U cookie for music.163.com"},
             {".music.163.com\tTRUE\t/\tFALSE\t1000\tMUSIC_U\tv\n", "", "no unexpired MUSIC_U"},
             {"", "__csrf=c", "TUNEGRAB_NETEASE_COOKIE holds no unexpired MUSIC_U cookie"},
             {"", "MUSIC_U=a; =b", "TUNEGRAB_NETEASE_COOKIE: pair 2: no name=value"},
         }) {
        Settings settings;
        settings.cookie = c.value;
        std::string file;
        if (!c.file.empty()) {
            file = (dir / "cookies.txt").string();
            testing::WriteText(file, c.file);
        }
        conf::Config config;
        config.Cookies.push_back({});
        config.Cookies.back().Name = "kept";
        auto imported = ImportSession(settings, config, file, kNow);
        ASSERT_FALSE(imported.has_value()) << c.error;
        EXPECT_THAT(imported.error().Text(), HasSubstr(c.error));
        EXPECT_EQ(Names(config), std::vector<std::string>{"kept"});
    }
}

TEST(ImportSession, APastedValueIsTheWebHostsOwnSession) {
    for (const std::string value : {"MUSIC_U=u1; __csrf=c1", "u1"}) {
        Settings settings;
        settings.cookie = value;
        conf::Config config;
        auto imported = ImportSession(settings, config, "", kNow);
        ASSERT_TRUE(imported.has_value()) << value;
        ASSERT_GE(config.Cookies.size(), 1u);
        EXPECT_EQ(config.Cookies[0].Name, "MUSIC_U");
        EXPECT_EQ(config.Cookies[0].Value, "u1");
        EXPECT_EQ(config.Cookies[0].Domain, "");
        EXPECT_EQ(config.Cookies[0].Path, "/");
        EXPECT_EQ(config.Cookies[0].Expires.unix_seconds, 1'800'000'000 + 24 * 3600);
    }
    // Nothing named, nothing set: the stored session stays.
    conf::Config config;
    config.Cookies.push_back({});
    EXPECT_EQ(ImportSession({}, config, "", kNow).value(), 0u);
    EXPECT_EQ(config.Cookies.size(), 1u);
}

}  // namespace
}  // namespace tunegrab::provider::netease
