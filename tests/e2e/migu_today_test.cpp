// Migu as its pages are today: v5 pages, share pages and short links, the
// catalogue of today's app calls where the older ones are gone, and the
// listen calls of today after the older one. No 2025-26 answer of these
// calls was published: the fakes answer in the shapes the protocol notes
// describe; the one real refusal (samples/migu) is served as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "support/audio.h"
#include "support/fake_service.h"
#include "support/paths.h"
#include "support/program_test.h"

namespace tunegrab {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

json TodaysSong(const std::string& id, const std::string& name) {
    return {{"songId", "s" + id},
            {"songName", name},
            {"singerList", {{{"name", "One"}}, {{"name", "Two"}}}},
            {"album", "Album"},
            {"copyrightId", "c" + id},
            {"contentId", "k" + id},
            {"duration", 2}};  // as long as the fakes' audio
}

// Songs whose copyright id begins with "cREGION" get no address from any
// listen call, "cREFUSED" the real refusal from the older one; "cFLAC" has
// a lossless file on today's call.
class MiguTodayTest : public testing::ProgramTest {
protected:
    void SetUp() override {
        environment_ = {{"TUNEGRAB_MIGU_WEB_HOST", web_.Host()},
                        {"TUNEGRAB_MIGU_APP_API_HOST", app_.Host()},
                        {"TUNEGRAB_MIGU_RESOURCE_HOST", app_.Host()},
                        {"TUNEGRAB_MIGU_MUSICAPP_HOST", app_.Host()},
                        {"TUNEGRAB_MIGU_SHORT_HOST", short_.Host()},
                        {"TUNEGRAB_MIGU_PD_HOST", app_.Host()},
                        {"SSL_CERT_FILE", testing::FakeService::CertificateFile()}};
        // The older catalogue calls are gone.
        for (testing::FakeService* older : {&web_, &app_}) {
            older->Route("GET", "/v3/api/music/audioPlayer/songs",
                         [](const httplib::Request&, httplib::Response& r) {
                             r.status = 404;
                             r.set_content("<html>404</html>", "text/html");
                         });
        }
        app_.Route("GET", "/MIGUM2.0/v1.0/content/resourceinfo.do",
                   [](const httplib::Request& q, httplib::Response& r) {
                       if (q.get_param_value("resourceType") == "2") {
                           const std::string id = q.get_param_value("resourceId");
                           return r.set_content(json{{"code", "000000"},
                                                     {"resource",
                                                      {{{"songName", "By Copyright"},
                                                        {"artists", {{{"name", "Artist"}}}},
                                                        {"copyrightId", "c" + id},
                                                        {"contentId", "k" + id}}}}}
                                                    .dump(),
                                                "application/json");
                       }
                       r.status = 404;
                       r.set_content("<html>404</html>", "text/html");
                   });
        app_.Route(
            "GET", "/resource/song/by-contentids/v2.0",
            [](const httplib::Request& q, httplib::Response& r) {
                const std::string id = q.get_param_value("contentId").substr(1);
                r.set_content(
                    json{{"code", "000000"}, {"data", {TodaysSong(id, "By Content")}}}.dump(),
                    "application/json");
            });
        // A playlist of 120 songs, 50 a page; albums of 20.
        for (const std::string kind : {"playlist", "album"}) {
            app_.Route(
                "GET", "/MIGUM3.0/resource/" + kind + "/song/v2.0",
                [kind, cover = media_.Url("/cover.png")](const httplib::Request& q,
                                                         httplib::Response& r) {
                    if (q.get_header_value("Referer") != "https://m.music.migu.cn/") {
                        return void(r.status = 403);
                    }
                    const int total = kind == "playlist" ? 120 : 20;
                    const int page = std::stoi(q.get_param_value("pageNo"));
                    const int size = std::stoi(q.get_param_value("pageSize"));
                    json songs = json::array();
                    for (int i = (page - 1) * size + 1; i <= std::min(page * size, total); ++i) {
                        json song =
                            TodaysSong(std::to_string(i), kind + " song " + std::to_string(i));
                        // The album's songs carry its image.
                        if (kind == "album") {
                            song["albumImgs"] = {{{"imgSizeType", "01"}, {"img", cover}}};
                        }
                        songs.push_back(song);
                    }
                    r.set_content(json{{"code", "000000"},
                                       {"data", {{"songList", songs}, {"totalCount", total}}}}
                                      .dump(),
                                  "application/json");
                });
            app_.Route(
                "GET", "/MIGUM3.0/resource/" + kind + "/v2.0",
                [kind](const httplib::Request&, httplib::Response& r) {
                    r.set_content(
                        json{{"code", "000000"}, {"data", {{"title", "Today's " + kind}}}}.dump(),
                        "application/json");
                });
        }
        app_.Route("GET", "/MIGUM2.0/v1.0/content/singer_songs.do",
                   [](const httplib::Request&, httplib::Response& r) {
                       r.set_content(json{{"code", "000000"},
                                          {"singer", {{"singer", "The Singer"}}},
                                          {"songlist", {TodaysSong("7", "Sung")}}}
                                         .dump(),
                                     "application/json");
                   });
        // Listen calls: the older one answers without an address (or the
        // real refusal); today's first one with an address without its
        // scheme, on the TLS media host; the second one like the first.
        app_.Route("GET", "/MIGUM2.0/v2.0/content/listen-url",
                   [this](const httplib::Request& q, httplib::Response& r) {
                       if (q.get_param_value("copyrightId").starts_with("cREFUSED")) {
                           return r.set_content(
                               testing::ReadText(testing::SamplesDir() /
                                                 "migu/listen_user_not_exist_2022.json"),
                               "application/json");
                       }
                       Listened(q);
                       r.set_content(R"({"code":"000000","data":{"url":""}})", "application/json");
                   });
        for (const std::string path :
             {"/MIGUM3.0/strategy/pc/listen/v1.0", "/MIGUM2.0/v2.1/content/listen-url"}) {
            app_.Route("GET", path, [this](const httplib::Request& q, httplib::Response& r) {
                Listened(q);
                const std::string copyright = q.get_param_value("copyrightId");
                const std::string tone = q.get_param_value("toneFlag");
                const bool channel = q.get_header_value("channel") == "0146951" ||
                                     q.get_header_value("channel") == "0146832";
                std::string url;
                if (channel && !copyright.starts_with("cREGION") &&
                    !copyright.starts_with("cREDIRECT") &&
                    (tone == "PQ" || (tone == "SQ" && copyright.starts_with("cFLAC")))) {
                    url = "//" + media_.Host() + "/m/" + copyright + "." +
                          (tone == "SQ" ? "flac" : "mp3");
                }
                r.set_content(json{{"code", "000000"}, {"data", {{"url", url}}}}.dump(),
                              "application/json");
            });
        }
        // The redirect calls: the file's address as the Location, for
        // "cREDIRECT…" songs alone (no capture: built from the notes).
        for (const std::string path :
             {"/strategy/listen-song/v2.3", "/MIGUM2.0/v1.0/content/sub/listenSong.do"}) {
            app_.Route("GET", path, [this, path](const httplib::Request& q, httplib::Response& r) {
                Listened(q);
                const std::string copyright = q.get_param_value("copyrightId");
                const bool pd = path.starts_with("/MIGUM2.0");
                if (!copyright.starts_with(pd ? "cREDIRECTPD" : "cREDIRECT23") ||
                    (pd && q.get_param_value("channel") != "0146921")) {
                    return r.set_content(R"({"code":"000000","data":{}})", "application/json");
                }
                r.status = 302;
                // "…REL" songs' files are on the call's own host, named by a
                // path alone.
                const std::string file = "/m/" + copyright + ".mp3";
                r.set_header("Location", copyright.ends_with("REL") ? file : media_.Url(file));
            });
        }
        app_.Route("GET", R"(/m/(\w+)\.mp3)", [](const httplib::Request& q, httplib::Response& r) {
            r.set_content(testing::AudioOf("relative " + std::string(q.matches[1]), "mp3"),
                          "audio/mpeg");
        });
        media_.Route("GET", "/cover.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string("\x89PNG\r\n\x1A\n a png", 14), "image/png");
        });
        media_.Route("GET", R"(/m/(\w+)\.(mp3|flac))",
                     [](const httplib::Request& q, httplib::Response& r) {
                         r.set_content(testing::AudioOf("audio of " + std::string(q.matches[1]),
                                                        std::string(q.matches[2])),
                                       "audio/mpeg");
                     });
        short_.Route("GET", "/Ab3", [](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header(
                "Location",
                "https://music.migu.cn/v5/#/playlist?playlistId=120&playlistType=ordinary");
        });
    }

    // Members are destroyed in reverse order of declaration, so listened_ and mu_ go before the
    // fakes whose handlers use them. Stopping the fakes here happens while both still exist.
    void TearDown() override {
        for (testing::FakeService* fake : {&web_, &app_, &media_, &short_}) fake->Stop();
    }

    // A page of the web host, which the tests' settings put on the fake.
    std::string Page(const std::string& path) const { return "http://" + web_.Host() + path; }

    // Called from handlers on server threads, possibly several at once, hence the lock. An entry
    // is the path and the tone, such as "/strategy/listen-song/v2.3 PQ", in order of arrival.
    void Listened(const httplib::Request& q) {
        std::lock_guard lock(mu_);
        listened_.push_back(q.path + " " + q.get_param_value("toneFlag"));
    }
    // Returns a copy made under the lock, so a test can walk through it without holding the mutex.
    std::vector<std::string> ListenedCalls() {
        std::lock_guard lock(mu_);
        return listened_;
    }

    testing::FakeService web_;
    testing::FakeService app_{testing::FakeService::Scheme::kHttps};
    testing::FakeService media_{testing::FakeService::Scheme::kHttps};
    testing::FakeService short_{testing::FakeService::Scheme::kHttps};
    std::mutex mu_;
    // Grows over all the runs of one test and is not cleared between them, so tests look at its
    // end or count entries.
    std::vector<std::string> listened_;
};

// Each page form of today, and the older song page, through today's calls.
TEST_F(MiguTodayTest, TodaysPagesDownloadThroughTodaysCalls) {
    struct Case {
        std::string address;
        int tracks;
        std::string saved;
        std::string content;
    };
    // Cases share one workspace, and some save the same names: the first two both fetch the
    // playlist, yet each must report 120 downloads. Song 120 lies on the third page, so finding it
    // proves that paging reaches the end.
    for (const Case& c : std::vector<Case>{
             {Page("/v5/#/playlist?playlistId=120&playlistType=ordinary"), 120,
              "Today's playlist/One Two - playlist song 120.mp3", "audio of c120"},
             {"https://" + short_.Host() + "/Ab3", 120,
              "Today's playlist/One Two - playlist song 1.mp3", "audio of c1"},
             {Page("/v5/#/album?albumId=9"), 20, "Today's album/One Two - album song 3.mp3",
              "audio of c3"},
             {"https://h5.nf.migu.cn/app/v4/p/share/album/index.html?id=9&channel=1", 20,
              "Today's album/One Two - album song 2.mp3", "audio of c2"},
             {Page("/v5/#/singerDetail?id=5"), 1, "The Singer/One Two - Sung.mp3", "audio of c7"},
             {Page("/v5/#/songDetail?cId=k42"), 1, "One Two - By Content.mp3", "audio of c42"},
             {Page("/v3/music/song/43"), 1, "Artist - By Copyright.mp3", "audio of c43"},
         }) {
        const auto result = Run({"-n", "16", "-f", c.address});
        EXPECT_EQ(result.exit_status, 0) << c.address << result.standard_error;
        EXPECT_EQ(result.standard_output, testing::DownloadReport(c.tracks, c.tracks, 0, 0))
            << c.address << result.standard_error;
        // The content is checked as well as the name, so a file holding another song's audio
        // fails.
        EXPECT_EQ(Saved(c.saved), c.content) << c.address;
    }
    EXPECT_EQ(app_.RequestsTo("/MIGUM3.0/resource/playlist/song/v2.0").size(), 6u);  // 3 a run
    // The album's cover: once a run, in each of its files.
    EXPECT_EQ(media_.RequestsTo("/cover.png").size(), 2u);
    for (int i = 1; i <= 20; ++i) {
        const fs::path path = workspace_ / "downloads/Today's album" /
                              ("One Two - album song " + std::to_string(i) + ".mp3");
        TagLib::MPEG::File file(path.c_str());
        // An assertion that stops the test, because the lines below dereference the tag.
        ASSERT_NE(file.ID3v2Tag(), nullptr) << path;
        // A missing frame gives an empty list, so a file without a cover fails with size 0.
        // Exactly one is wanted: a second APIC frame would mean that the picture was added twice.
        EXPECT_EQ(file.ID3v2Tag()->frameListMap()["APIC"].size(), 1u) << path;
        EXPECT_EQ(file.ID3v2Tag()->frameListMap()["TPE1"].front()->toString().to8Bit(true),
                  "One Two");
    }
}

// An empty address from every listen call is the region lock, said as such;
// a refusal of the older call passes on to today's.
TEST_F(MiguTodayTest, NoAddressFromAnyCallIsTheRegionLock) {
    // kREGION1 leads to cREGION1, for which the listen calls give an empty url and the redirect
    // calls an empty data object. The song counts as failed, but the exit status stays 0.
    const auto locked = Run({Page("/v5/#/songDetail?cId=kREGION1")});
    EXPECT_EQ(locked.exit_status, 0) << locked.standard_error;
    EXPECT_EQ(locked.standard_output, testing::DownloadReport(1, 0, 0, 1) + testing::kSeeTheLog);
    EXPECT_THAT(locked.standard_error,
                HasSubstr("cause: Migu serves this song only inside mainland China, or only to "
                          "logged-in users"));
    EXPECT_THAT(testing::ReadText(workspace_ / "tunegrab.log"),
                HasSubstr("Migu serves this song only inside mainland China"));

    // The older call refuses cREFUSED1 with the sample, while today's first call has a PQ address
    // for it. A refusal that ended the search would make this a failure.
    const auto refused = Run({Page("/v5/#/songDetail?cId=kREFUSED1")});
    EXPECT_EQ(refused.standard_output, testing::DownloadReport(1, 1, 0, 0))
        << refused.standard_error;
}

// -quality lossless asks SQ, then HQ, then PQ of each call in turn.
TEST_F(MiguTodayTest, QualityFallsBackOneToneAtATime) {
    // The older call has no address for any tone, so the FLAC comes from the first SQ request to
    // today's call.
    const auto result = Run({"-quality", "lossless", Page("/v5/#/songDetail?cId=kFLAC1")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0)) << result.standard_error;
    EXPECT_EQ(Saved("One Two - By Content.flac"), "audio of cFLAC1");

    const auto plain = Run({"-quality", "lossless", Page("/v5/#/songDetail?cId=k2")});
    EXPECT_EQ(plain.standard_output, testing::DownloadReport(1, 1, 0, 0)) << plain.standard_error;
    EXPECT_EQ(Saved("One Two - By Content.mp3"), "audio of c2");
    const auto calls = ListenedCalls();
    // The last four entries belong to the second run; earlier ones include the first run's. They
    // show that the older call is tried down to PQ before the next call starts again at SQ, and
    // that the search stops at the first address, without asking the 2.1 path.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{
                  "/MIGUM2.0/v2.0/content/listen-url PQ", "/MIGUM3.0/strategy/pc/listen/v1.0 SQ",
                  "/MIGUM3.0/strategy/pc/listen/v1.0 HQ", "/MIGUM3.0/strategy/pc/listen/v1.0 PQ"}));
}

// Where the listen calls before them give no address, the calls that
// redirect to the file give it as their Location.
TEST_F(MiguTodayTest, TheRedirectCallsGiveTheFileAsTheirLocation) {
    for (const std::string id : {"REDIRECT231", "REDIRECTPD1"}) {
        const auto result = Run({"-f", Page("/v5/#/songDetail?cId=k" + id)});
        EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0))
            << result.standard_error;
        EXPECT_EQ(Saved("One Two - By Content.mp3"), "audio of c" + id);
    }
    const auto calls = ListenedCalls();
    EXPECT_EQ(calls.back(), "/MIGUM2.0/v1.0/content/sub/listenSong.do PQ");
    EXPECT_EQ(std::ranges::count(calls, std::string("/strategy/listen-song/v2.3 PQ")), 2);

    // A Location of a path alone is on the host that answered.
    const auto relative = Run({"-f", Page("/v5/#/songDetail?cId=kREDIRECTPDREL")});
    EXPECT_EQ(relative.standard_output, testing::DownloadReport(1, 1, 0, 0))
        << relative.standard_error;
    EXPECT_EQ(Saved("One Two - By Content.mp3"), "relative cREDIRECTPDREL");
}

}  // namespace
}  // namespace tunegrab
