#include "provider/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "provider/kit/routes.h"
#include "provider/spec.h"
#include "support/capture_writer.h"
#include "support/fake_service.h"

namespace tunegrab::provider {
namespace {

TEST(UserAgents, FourteenWithTheFirstTwice) {
    const auto& agents = UserAgents();
    ASSERT_EQ(agents.size(), 14u);
    EXPECT_EQ(agents[0], agents[1]);
    EXPECT_EQ(std::set<std::string_view>(agents.begin(), agents.end()).size(), 13u);
    std::set<std::string> chosen;
    for (int i = 0; i < 200; ++i) chosen.insert(ChooseUserAgent());
    EXPECT_GT(chosen.size(), 5u);
    for (const auto& agent : chosen) EXPECT_THAT(agents, ::testing::Contains(agent));
}

// Every request, redirects included, gets the stored cookies of its own
// address only: a Secure one never over http, a host-only one never on
// another host, none outside its path, none expired.
TEST(StoreSessionCookies, StoredCookiesGoWhereRfc6265SendsThem) {
    const auto cookie = [](std::string name, std::string domain) {
        kite::Cookie made;
        made.Name = std::move(name);
        made.Value = "v";
        made.Domain = std::move(domain);
        return made;
    };
    kite::Cookie session = cookie("MUSIC_U", ".music.163.com");
    session.MaxAge = 1;  // from when it was set; its expiry time rules
    session.Expires = *utils::ParseRFC3339("2099-01-01T00:00:00Z");
    kite::Cookie secure = cookie("secure", "");
    secure.Secure = true;
    kite::Cookie expired = cookie("expired", "");
    expired.Expires = *utils::ParseRFC3339("2001-01-01T00:00:00Z");
    kite::Cookie deleted = cookie("deleted", "");
    deleted.MaxAge = -1;
    kite::Cookie narrow = cookie("narrow", "");
    narrow.Path = "/only/here";
    kite::CookieJar jar;
    StoreSessionCookies(jar, {session, cookie("__csrf", ""), secure, expired, deleted, narrow},
                        "music.163.com:443");

    struct Case {
        std::string address;
        std::set<std::string> names;
    };
    for (const Case& c : std::vector<Case>{
             {"https://music.163.com/weapi/song", {"MUSIC_U", "__csrf", "secure"}},
             {"http://music.163.com/weapi/song", {"MUSIC_U", "__csrf"}},
             {"https://music.163.com/only/here/x", {"MUSIC_U", "__csrf", "secure", "narrow"}},
             {"https://interface.music.163.com/x", {"MUSIC_U"}},
             {"http://m701.music.126.net/track.mp3", {}},
             {"http://evilmusic.163.com/", {}},
         }) {
        std::set<std::string> names;
        for (const kite::Cookie& sent : jar.Cookies(*kite::Url::Parse(c.address))) {
            names.insert(sent.Name);
        }
        EXPECT_EQ(names, c.names) << c.address;
    }
}

// One client may serve several services (as it does here, in tests):
// each request carries its own service's Origin and Referer, or none, never
// those of whichever service asked first, and a call's own Referer wins.
TEST(SharedClient, EachRequestCarriesItsOwnServicesHeaders) {
    testing::FakeService fake;
    fake.Route("GET", "/x", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("{}", "application/json");
    });
    conf::Settings settings;
    ServiceSettings services;
    services.kuwo.web_host = "kuwo.example";
    conf::Config config;
    SharedClient client(settings, services, config);
    const std::string address = fake.Url("/x");
    (void)client.Request(Service::Kuwo, "GET", address, {});
    (void)client.Request(Service::Migu, "GET", address, {});
    (void)client.Request(Service::Kuwo, "GET", address,
                         {kite::WithHeaders({{"Referer", "http://media.example/"}})});
    const auto requests = fake.RequestsTo("/x");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Origin"), "http://kuwo.example");
    EXPECT_EQ(requests[0].Header("Referer"), "http://kuwo.example");
    EXPECT_EQ(requests[1].Header("Origin"), "");
    EXPECT_EQ(requests[1].Header("Referer"), "");
    EXPECT_EQ(requests[2].Header("Referer"), "http://media.example/");
    for (const auto& request : requests) EXPECT_FALSE(request.Header("User-Agent").empty());
}

// A stored session about to die, or dead, is said once, with what to do;
// one that lasts is not.
TEST(AnnounceExpiry, SaysASessionExpiresWithinThreeDays) {
    const auto now = std::chrono::system_clock::from_time_t(1'800'000'000);
    const auto key = [](std::int64_t from_now) {
        kite::Cookie cookie;
        cookie.Name = "qqmusic_key";
        cookie.Value = "k";
        cookie.Expires.unix_seconds = 1'800'000'000 + from_now;
        return cookie;
    };
    struct Case {
        const ServiceSpec& service;
        std::int64_t from_now;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {SpecOf(Service::QQ), 2 * 86'400 + 60,
              "QQ Music session expires in 2 days: import fresh cookies with -cookies FILE"},
             {SpecOf(Service::QQ), -3 * 86'400,
              "QQ Music session expired 3 days ago: import fresh cookies with -cookies FILE"},
             {SpecOf(Service::QQ), 4 * 86'400, ""},
             // A service's own login is the one named.
             {SpecOf(Service::Kugou), 86'400 + 60,
              "Kugou session expires in 1 day: log in again with -login kugou or import fresh "
              "cookies with -cookies FILE"},
         }) {
        testing::CapturedDefaultLog log;
        AnnounceExpiry(c.service, {key(c.from_now)}, now);
        if (c.said.empty()) {
            EXPECT_EQ(log.writer().All(), "") << c.from_now;
        } else {
            EXPECT_THAT(log.writer().All(), ::testing::HasSubstr(c.said));
        }
    }
    kite::Cookie netease = key(3'600);
    netease.Name = "MUSIC_U";
    testing::CapturedDefaultLog log;
    AnnounceExpiry(SpecOf(Service::NetEase), {netease}, now);
    EXPECT_THAT(log.writer().All(),
                ::testing::HasSubstr("NetEase session expires in 1 hour: log in again with -login "
                                     "qr or import fresh cookies with -cookies FILE"));
}

// A small thing an answer points at (a cover, a lyric) is taken whole up
// to its bound, and refused past it, whether its length is announced or
// comes only with its bytes.
TEST(SharedClient, GetSmallRefusesWhatGoesPastItsBound) {
    testing::FakeService fake;
    for (const bool announced : {true, false}) {
        fake.Route("GET", announced ? "/announced" : "/chunked",
                   [announced](const httplib::Request&, httplib::Response& r) {
                       testing::ServeGenerated(r, 64 << 10, announced);
                   });
    }
    const conf::Settings settings;
    const ServiceSettings services;
    const conf::Config config;
    SharedClient client(settings, services, config);
    for (const std::string path : {"/announced", "/chunked"}) {
        SCOPED_TRACE(path);
        auto whole = client.GetSmall(Service::Migu, fake.Url(path), 64 << 10);
        ASSERT_TRUE(whole.has_value()) << whole.error().Text();
        EXPECT_EQ(*whole, testing::GeneratedBytes(0, 64 << 10));
        auto refused = client.GetSmall(Service::Migu, fake.Url(path), (64 << 10) - 1);
        ASSERT_FALSE(refused.has_value());
        EXPECT_THAT(refused.error().Text(), ::testing::HasSubstr("than the 65535 "));
    }
}

// A route whose answer's head dribbles in, a byte at a time, is no answer
// once the stall limit passed; the routes of one call share its deadline,
// so that a third slow route is not even asked.
TEST(SharedClient, ACallsRoutesShareItsDeadlineAndAHeadMustComeInTime) {
    conf::Settings settings;
    settings.stall_seconds = 1;
    settings.call_seconds = 2;
    const ServiceSettings services;
    const conf::Config config;
    SharedClient client(settings, services, config);
    const std::string status = "HTTP/1.1 200 OK\r\n";
    std::vector<std::string> bytes;
    for (const char c : status) bytes.emplace_back(1, c);
    std::vector<std::unique_ptr<testing::RawAnswer>> dribbling;
    for (int i = 0; i < 3; ++i) {
        dribbling.push_back(
            std::make_unique<testing::RawAnswer>(bytes, std::chrono::milliseconds(250)));
    }
    std::vector<std::string> errors;
    std::vector<kit::Route<void>> routes;
    for (const auto& answer : dribbling) {
        routes.push_back(
            {"slow", [&, url = answer->Url("/song")]() -> kit::Outcome<> {
                 kite::Response got = client.Request(Service::Kuwo, "GET", url, {});
                 errors.push_back(got.Err ? got.Err->Text() : "answered");
                 if (!got.Err) return {};
                 return std::unexpected(kit::CallError{kit::Failure::kTransient, *got.Err});
             }});
    }
    kit::Routes<> step("GetSong", std::move(routes));
    const auto outcome = step.Try();
    ASSERT_FALSE(outcome.has_value());
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("stall limit passed: no data for 1 s while "
                                                "awaiting the answer"));
    EXPECT_THAT(errors[2], ::testing::HasSubstr("the call's 2 s ran out before this request"));
    EXPECT_EQ(outcome.error().error.Text(), errors[0]);
}

}  // namespace
}  // namespace tunegrab::provider
