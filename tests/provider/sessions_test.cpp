// A browser's sessions imported for every service at once: each service
// takes only its own domains' cookies, with their expiry, a line says what
// was taken without a value, and a file or value that does not make a
// session stores nothing.
#include "provider/sessions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "provider/kit/session.h"
#include "support/capture_writer.h"
#include "support/temp_dir.h"

namespace tunegrab::provider {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const auto kNow = std::chrono::system_clock::from_time_t(1'800'000'000);  // 2027-01-15

kite::Cookie Named(std::string name) {
    kite::Cookie cookie;
    cookie.Name = std::move(name);
    return cookie;
}

std::vector<std::string> Names(const std::vector<kite::Cookie>& cookies) {
    std::vector<std::string> names;
    for (const kite::Cookie& cookie : cookies) names.push_back(cookie.Name);
    return names;
}

// Every service's cookies and strangers' ones, as a browser exports them.
constexpr std::string_view kEveryService =
    "# Netscape HTTP Cookie File\n"
    "#HttpOnly_.music.163.com\tTRUE\t/\tTRUE\t1900000000\tMUSIC_U\tsecret-u\n"
    "music.163.com\tFALSE\t/\tFALSE\t0\t__csrf\tsecret-c\n"
    ".163.com\tTRUE\t/\tFALSE\t1900000000\tNMTID\tsecret-n\n"
    "interface.music.163.com\tFALSE\t/\tFALSE\t1900000000\telsewhere\tx\n"
    ".evilmusic.163.com\tTRUE\t/\tFALSE\t1900000000\tevil\tx\n"
    ".qq.com\tTRUE\t/\tFALSE\t1810000000\tuin\tsecret-uin\n"
    ".qq.com\tTRUE\t/\tFALSE\t1820000000\tqqmusic_key\tsecret-key\n"
    "y.qq.com\tFALSE\t/\tFALSE\t1900000000\tpgv_pvid\tsecret-p\n"
    ".music.163.com\tTRUE\t/\tFALSE\t1000000000\texpired\tx\n"
    ".kugou.com\tTRUE\t/\tFALSE\t1900000000\tKuGoo\tsecret-kg\n"
    ".migu.cn\tTRUE\t/\tFALSE\t1900000000\tmigu_music_sid\tsecret-mg\n"
    ".kuwo.cn\tTRUE\t/\tFALSE\t1900000000\tHm_token\tsecret-kw\n"
    ".google.com\tTRUE\t/\tFALSE\t1900000000\tSID\tsecret-g\n"
    ".notqq.com\tTRUE\t/\tFALSE\t1900000000\tuin\tsecret-x\n"
    // Cookies of whole top-level domains, which no site may set.
    ".com\tTRUE\t/\tFALSE\t1900000000\tall\tsecret-com\n"
    "cn\tTRUE\t/\tFALSE\t1900000000\tall\tsecret-cn\n";

class SessionsTest : public ::testing::Test {
protected:
    std::string File(std::string_view content) {
        const std::string file = (dir_ / "cookies.txt").string();
        testing::WriteText(file, std::string(content));
        return file;
    }

    testing::TempDir dir_;
    ServiceSettings settings_;
    conf::Config config_;
};

TEST_F(SessionsTest, EachServiceTakesItsOwnDomainsCookies) {
    testing::CapturedDefaultLog log;
    auto imported = ImportSessions(settings_, config_, File(kEveryService), kNow);
    ASSERT_TRUE(imported.has_value()) << imported.error().Text();
    EXPECT_EQ(*imported, 5u);
    EXPECT_EQ(Names(config_.Cookies), (std::vector<std::string>{"MUSIC_U", "__csrf", "NMTID"}));
    EXPECT_EQ(Names(config_.SessionOf("qq")),
              (std::vector<std::string>{"uin", "qqmusic_key", "pgv_pvid"}));
    EXPECT_EQ(Names(config_.SessionOf("kugou")), std::vector<std::string>{"KuGoo"});
    EXPECT_EQ(Names(config_.SessionOf("migu")), std::vector<std::string>{"migu_music_sid"});
    EXPECT_EQ(Names(config_.SessionOf("kuwo")), std::vector<std::string>{"Hm_token"});

    const kite::Cookie& session = config_.Cookies[0];
    EXPECT_EQ(session.Domain, ".music.163.com");
    EXPECT_TRUE(session.HttpOnly);
    EXPECT_TRUE(session.Secure);
    EXPECT_EQ(session.Expires.unix_seconds, 1'900'000'000);
    // A host-only cookie stays the web host's own; a session cookie lasts a day.
    EXPECT_EQ(config_.Cookies[1].Domain, "");
    EXPECT_EQ(config_.Cookies[1].Expires.unix_seconds, 1'800'000'000 + 24 * 3600);

    // One line a service, its session's expiry that of the cookie it
    // needs (QQ Music's key, not its uin), never a value.
    const std::string said = log.writer().All();
    EXPECT_THAT(said, HasSubstr("NetEase: 3 cookies, expires 2030-03-17"));
    EXPECT_THAT(said, HasSubstr("QQ Music: 3 cookies, expires 2027-09-03"));
    EXPECT_THAT(said, HasSubstr("Kugou: 1 cookie, expires 2030-03-17"));
    EXPECT_THAT(said, Not(HasSubstr("secret")));
}

// A file with one service's session replaces that one only; cookies of a
// service that make no session leave its stored one, with a line.
TEST_F(SessionsTest, AFileReplacesOnlyTheSessionsItHolds) {
    config_.StoreSession("kugou", {Named("kept")});
    config_.Cookies = {Named("kept")};
    testing::CapturedDefaultLog log;
    auto imported = ImportSessions(settings_, config_,
                                   File(".qq.com\tTRUE\t/\tFALSE\t1900000000\tqm_keyst\tk\n"
                                        "music.163.com\tFALSE\t/\tFALSE\t0\t__csrf\tc\n"),
                                   kNow);
    ASSERT_TRUE(imported.has_value()) << imported.error().Text();
    EXPECT_EQ(*imported, 1u);
    EXPECT_EQ(Names(config_.SessionOf("qq")), std::vector<std::string>{"qm_keyst"});
    EXPECT_EQ(Names(config_.SessionOf("kugou")), std::vector<std::string>{"kept"});
    EXPECT_EQ(Names(config_.Cookies), std::vector<std::string>{"kept"});
    EXPECT_THAT(log.writer().All(),
                HasSubstr("NetEase: " + (dir_ / "cookies.txt").string() +
                          " holds no unexpired MUSIC_U cookie for music.163.com; its stored "
                          "session stays"));

    // A second import replaces the first.
    ASSERT_TRUE(ImportSessions(settings_, config_,
                               File(".qq.com\tTRUE\t/\tFALSE\t1900000000\tqqmusic_key\tk2\n"), kNow)
                    .has_value());
    EXPECT_EQ(Names(config_.SessionOf("qq")), std::vector<std::string>{"qqmusic_key"});
}

// A cookie of a public suffix goes to no service, so a file that holds
// only such a cookie for a service leaves that service's session as it was.
TEST_F(SessionsTest, APublicSuffixsCookieIsNeverTaken) {
    config_.StoreSession("migu", {Named("kept")});
    testing::CapturedDefaultLog log;
    auto imported = ImportSessions(settings_, config_,
                                   File(".cn\tTRUE\t/\tFALSE\t1900000000\tsid\tx\n"
                                        ".qq.com\tTRUE\t/\tFALSE\t1900000000\tqm_keyst\tk\n"),
                                   kNow);
    ASSERT_TRUE(imported.has_value()) << imported.error().Text();
    EXPECT_EQ(*imported, 1u);
    EXPECT_EQ(Names(config_.SessionOf("migu")), std::vector<std::string>{"kept"});
    const std::string file = (dir_ / "cookies.txt").string();
    EXPECT_THAT(log.writer().All(),
                HasSubstr(file + " line 1: a cookie of the public suffix cn is never taken"));
    EXPECT_THAT(
        log.writer().All(),
        HasSubstr("Migu: " + file + " holds no cookie of migu.cn; its stored session stays"));
    EXPECT_THAT(log.writer().All(),
                HasSubstr("Kuwo: " + file + " holds no cookie of kuwo.cn; no session stored"));
}

// A session dies with the first of the cookies it needs that dies, and the
// line says how long it has left.
TEST_F(SessionsTest, TheExpiryIsTheEarliestOfTheNeededCookies) {
    testing::CapturedDefaultLog log;
    ASSERT_TRUE(ImportSessions(settings_, config_,
                               File(".qq.com\tTRUE\t/\tFALSE\t1800259200\tqqmusic_key\tk\n"
                                    ".qq.com\tTRUE\t/\tFALSE\t1800003600\tqm_keyst\tk\n"
                                    ".qq.com\tTRUE\t/\tFALSE\t1800000600\tpgv_pvid\tp\n"),
                               kNow)
                    .has_value());
    EXPECT_THAT(log.writer().All(),
                HasSubstr("QQ Music: 3 cookies, expires 2027-01-15, in 1 hour"));
    struct Case {
        std::int64_t seconds;  // from now
        const char* said;
    };
    for (const Case& c : std::vector<Case>{{259'200, "in 3 days"},
                                           {86'399, "in 23 hours"},
                                           {59, "in 1 minute"},
                                           {-2 * 86'400, "2 days ago"}}) {
        utils::Timestamp time;
        time.unix_seconds = 1'800'000'000 + c.seconds;
        EXPECT_EQ(kit::TimeLeft(time, kNow), c.said) << c.seconds;
    }
}

TEST_F(SessionsTest, WhatMakesNoSessionStoresNothing) {
    struct Case {
        std::string file;     // content; empty: the variables are used
        std::string netease;  // TUNEGRAB_NETEASE_COOKIE
        std::string kugou;    // TUNEGRAB_KUGOU_COOKIE
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {"music.163.com\tTRUE\t/\tFALSE\t0\tMUSIC_U\n\nbroken line\n", "", "",
              "cookies.txt: line 3: expected 7 tab-separated fields"},
             {".com\tTRUE\t/\tFALSE\t0\tMUSIC_U\tv\n", "", "", "holds no session of any service"},
             {".google.com\tTRUE\t/\tFALSE\t0\tMUSIC_U\tv\n", "", "",
              "cookies.txt holds no session of any service (cookies of music.163.com, qq.com"},
             {".music.163.com\tTRUE\t/\tFALSE\t1000\tMUSIC_U\tv\n", "", "",
              "holds no session of any service"},
             {"", "__csrf=c", "",
              "NetEase: TUNEGRAB_NETEASE_COOKIE holds no unexpired MUSIC_U cookie"},
             {"", "MUSIC_U=a; =b", "", "TUNEGRAB_NETEASE_COOKIE: pair 2: no name=value"},
             {"", "MUSIC_U=a", "bare", "TUNEGRAB_KUGOU_COOKIE: name=value pairs expected"},
         }) {
        settings_.netease.cookie = c.netease;
        settings_.kugou.cookie = c.kugou;
        conf::Config config;
        config.Cookies = {Named("kept")};
        auto imported = ImportSessions(settings_, config, c.file.empty() ? "" : File(c.file), kNow);
        ASSERT_FALSE(imported.has_value()) << c.error;
        EXPECT_THAT(imported.error().Text(), HasSubstr(c.error));
        EXPECT_EQ(Names(config.Cookies), std::vector<std::string>{"kept"});
        EXPECT_TRUE(config.Sessions.empty());
    }
}

TEST_F(SessionsTest, APastedValueIsTheWebHostsOwnSession) {
    for (const std::string value : {"MUSIC_U=u1; __csrf=c1", "u1"}) {
        settings_.netease.cookie = value;
        conf::Config config;
        ASSERT_TRUE(ImportSessions(settings_, config, "", kNow).has_value()) << value;
        ASSERT_GE(config.Cookies.size(), 1u);
        EXPECT_EQ(config.Cookies[0].Name, "MUSIC_U");
        EXPECT_EQ(config.Cookies[0].Value, "u1");
        EXPECT_EQ(config.Cookies[0].Domain, "");
        EXPECT_EQ(config.Cookies[0].Path, "/");
        EXPECT_EQ(config.Cookies[0].Expires.unix_seconds, 1'800'000'000 + 24 * 3600);
    }
    settings_.qq.cookie = "uin=1; qqmusic_key=k";
    settings_.netease.cookie.clear();
    conf::Config config;
    ASSERT_TRUE(ImportSessions(settings_, config, "", kNow).has_value());
    EXPECT_EQ(Names(config.SessionOf("qq")), (std::vector<std::string>{"uin", "qqmusic_key"}));

    // Nothing named, nothing set: the stored sessions stay.
    conf::Config kept;
    kept.Cookies.push_back({});
    EXPECT_EQ(ImportSessions({}, kept, "", kNow).value(), 0u);
    EXPECT_EQ(kept.Cookies.size(), 1u);
}

TEST_F(SessionsTest, TheListingNamesCookiesAndExpiriesNeverValues) {
    ASSERT_TRUE(ImportSessions(settings_, config_, File(kEveryService), kNow).has_value());
    config_.StoreSession("kuwo", {});
    const std::string listed = ListSessions(config_, kNow);
    EXPECT_THAT(listed, HasSubstr("NetEase: 3 cookies (MUSIC_U, __csrf, NMTID), expires "
                                  "2030-03-17, in 1157 days; tunegrab cannot renew it: import "
                                  "fresh cookies before it expires\n"));
    EXPECT_THAT(listed, HasSubstr("QQ Music: 3 cookies (uin, qqmusic_key, pgv_pvid), expires "));
    EXPECT_THAT(listed, HasSubstr("Kuwo: no session stored\n"));
    EXPECT_THAT(listed, Not(HasSubstr("secret")));
    // Later, it says the session is gone.
    EXPECT_THAT(ListSessions(config_, std::chrono::system_clock::from_time_t(1'950'000'000)),
                HasSubstr("NetEase: 3 cookies (MUSIC_U, __csrf, NMTID), expired 2030-03-17, "
                          "578 days ago; "));
    // A NetEase login that was to be remembered is renewed by tunegrab.
    kite::Cookie remember = Named("__remember_me");
    remember.Value = "true";
    config_.Cookies.push_back(remember);
    EXPECT_THAT(ListSessions(config_, kNow),
                HasSubstr("NetEase: 4 cookies (MUSIC_U, __csrf, NMTID, __remember_me), expires "
                          "2030-03-17, in 1157 days; tunegrab renews it in its last day\n"));
}

}  // namespace
}  // namespace tunegrab::provider
