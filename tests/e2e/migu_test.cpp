// Migu addresses from the command line to files, against loopback fakes of
// its web host (HTTP) and app API host (HTTPS).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/audio.h"
#include "support/fake_service.h"
#include "support/program_test.h"

namespace tunegrab {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

json Song(int n, const std::string& singer = "A|B") {
    const std::string id = std::to_string(n);
    return {{"resourceType", "2"},     {"contentId", "c" + id},
            {"copyrightId", "r" + id}, {"songName", " Song " + id + " "},
            {"singer", singer},        {"albumId", "a" + id}};
}

// Keeps three fakes apart so that a test can check each step: web_ and app_ answer catalogue
// lookups, app_ also hands out listen addresses, and those addresses point at media_. A catalogue
// answer has to be set with Answer or AnswerResource before the Run that needs it; the listen,
// resource and media routes are ready after SetUp.
class MiguTest : public testing::ProgramTest {
protected:
    void SetUp() override {
        // Three host settings share app_, which works because its routes differ by path.
        // SSL_CERT_FILE makes the fake's certificate the trust anchor, without which the TLS
        // handshake with app_ would be refused.
        environment_ = {{"TUNEGRAB_MIGU_WEB_HOST", web_.Host()},
                        {"TUNEGRAB_MIGU_APP_API_HOST", app_.Host()},
                        {"TUNEGRAB_MIGU_MUSICAPP_HOST", app_.Host()},
                        {"TUNEGRAB_MIGU_PD_HOST", app_.Host()},
                        {"SSL_CERT_FILE", testing::FakeService::CertificateFile()}};
        // Listen addresses: copyright "rEMPTY…" gets an empty url; the rest a
        // media address. Counted while in flight.
        app_.Route("GET", "/MIGUM2.0/v2.0/content/listen-url",
                   [this](const httplib::Request& q, httplib::Response& r) {
                       // The guard needs a name so that it lives until the handler returns; an
                       // unnamed temporary would end at once and overlapping requests would not be
                       // counted together.
                       const testing::InFlight::Visit visit(listen_requests_);
                       const std::string copyright = q.get_param_value("copyrightId");
                       const std::string url = copyright.starts_with("rEMPTY")
                                                   ? ""
                                                   : media_.Url("/m/" + copyright + ".mp3");
                       r.set_content(json{{"code", "000000"}, {"data", {{"url", url}}}}.dump(),
                                     "application/json");
                   });
        app_.Route("GET", "/MIGUM2.0/v1.0/content/resourceinfo.do",
                   [this](const httplib::Request& q, httplib::Response& r) {
                       // The handler runs on a server thread while the test body may be writing
                       // the map. The lock is needed for the lookup too, since operator[] inserts
                       // an empty body for a type that has no answer yet.
                       std::lock_guard lock(mu_);
                       r.set_content(resources_[q.get_param_value("resourceType")],
                                     "application/json");
                   });
        media_.Route("GET", R"(/m/(\w+)\.mp3)",
                     [](const httplib::Request& q, httplib::Response& r) {
                         r.set_content(testing::AudioOf("audio of " + std::string(q.matches[1])),
                                       "audio/mpeg");
                     });
    }

    void Answer(testing::FakeService& service, const std::string& path, const json& body) {
        testing::AnswerJson(service, path, body);
    }
    // Replaces the whole answer for one resource type and leaves the others alone, so a test can
    // change it between runs. The tests use 2002 for artists, 2003 for albums and 2021 for
    // playlists.
    void AnswerResource(const std::string& type, const json& body) {
        std::lock_guard lock(mu_);
        resources_[type] = body.dump();
    }
    std::string Address(const std::string& page) { return "http://" + web_.Host() + page; }

    testing::FakeService web_;
    testing::FakeService app_{testing::FakeService::Scheme::kHttps};
    testing::FakeService media_;
    testing::InFlight listen_requests_;
    std::mutex mu_;
    std::map<std::string, std::string> resources_;  // by resource type
};

TEST_F(MiguTest, SongInTwoStepsWithTheirHeaders) {
    Answer(web_, "/v3/api/music/audioPlayer/songs",
           {{"returnCode", "000000"}, {"items", {{{"songId", "s9"}}}}});
    Answer(app_, "/MIGUM2.0/v2.0/content/querySongBySongId.do",
           {{"code", "000000"}, {"resource", {Song(1)}}});
    const auto result = Run({Address("/v3/music/song/0601")});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("A B - Song 1.mp3"), "audio of r1");

    const auto lookup = web_.RequestsTo("/v3/api/music/audioPlayer/songs").at(0);
    // Targets are compared as whole strings, so a parameter that is added, dropped or reordered
    // fails the test; the expected parameters stand in alphabetical order.
    EXPECT_EQ(lookup.target, "/v3/api/music/audioPlayer/songs?copyrightId=0601&type=1");
    EXPECT_EQ(lookup.Header("Origin"), "http://" + web_.Host());
    const auto song = app_.RequestsTo("/MIGUM2.0/v2.0/content/querySongBySongId.do").at(0);
    EXPECT_EQ(song.target, "/MIGUM2.0/v2.0/content/querySongBySongId.do?contentId=0&songId=s9");
    EXPECT_EQ(song.Header("Referer"), "https://" + app_.Host());
    const auto listen = app_.RequestsTo("/MIGUM2.0/v2.0/content/listen-url").at(0);
    EXPECT_EQ(listen.Header("channel"), "1974356");
    // a1, c1, r1 and resourceType 2 are copied from Song(1), and c1 is sent twice, also as
    // lowerQualityContentId. Without a -quality option the first tone asked for here is HQ.
    EXPECT_EQ(listen.target,
              "/MIGUM2.0/v2.0/content/listen-url?albumId=a1&contentId=c1&copyrightId=r1&"
              "lowerQualityContentId=c1&netType=01&resourceType=2&toneFlag=HQ");
}

TEST_F(MiguTest, ArtistTakesEverySecondItem) {
    // This answer supplies the folder name, which differs from the songs' own singer so that the
    // two cannot be confused.
    AnswerResource("2002", {{"code", "000000"}, {"resource", {{{"singer", "The Artist"}}}}});
    json items = json::array();
    for (int i = 0; i < 7; ++i) items.push_back({{"song", Song(i)}});
    // Index 4 is even, so it would have been taken: of 0, 2, 4 and 6 three songs remain. Item 6 is
    // still expected, which shows that the skipped item does not shift the stride.
    items[4] = json::object();  // an item without a song is skipped
    Answer(app_, "/MIGUM3.0/v1.0/template/singerSongs/release",
           {{"code", "000000"}, {"data", {{"contentItemList", {{{"itemList", items}}}}}}});
    const auto result = Run({Address("/v3/music/artist/112")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(3, 3, 0, 0)) << result.standard_error;
    for (int i : {0, 2, 6}) {
        EXPECT_TRUE(fs::exists(workspace_ / "downloads" / "The Artist" /
                               ("A B - Song " + std::to_string(i) + ".mp3")));
    }
    EXPECT_FALSE(fs::exists(workspace_ / "downloads" / "The Artist" / "A B - Song 1.mp3"));
}

TEST_F(MiguTest, AlbumAndPlaylistPages) {
    // A title of ".." must not become a folder, or the file would land above the download
    // directory; the song is expected directly in the download directory instead.
    AnswerResource(
        "2003", {{"code", "000000"}, {"resource", {{{"title", ".."}, {"songItems", {Song(1)}}}}}});
    EXPECT_EQ(Run({Address("/v3/music/album/5")}).standard_output,
              testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("A B - Song 1.mp3"), "audio of r1");
    EXPECT_EQ(
        app_.RequestsTo("/MIGUM2.0/v1.0/content/resourceinfo.do").at(0).target,
        "/MIGUM2.0/v1.0/content/resourceinfo.do?needSimple=01&resourceId=5&resourceType=2003");

    // The colon is dropped from the folder name, giving "Road Trip", and the null entry is passed
    // over without being counted, so the report speaks of one song, not two.
    AnswerResource("2021",
                   {{"code", "000000"},
                    {"resource", {{{"title", "Road: Trip"}, {"songItems", {Song(2), nullptr}}}}}});
    EXPECT_EQ(Run({Address("/v3/music/playlist/6")}).standard_output,
              testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("Road Trip/A B - Song 2.mp3"), "audio of r2");
}

// Seventeen songs are one more than the sixteen listen requests allowed at once, so the limit is
// really reached for.
TEST_F(MiguTest, SeventeenSongsAndAnEmptyListenAddress) {
    json songs = json::array();
    for (int i = 1; i <= 17; ++i) songs.push_back(Song(i));
    // Songs are numbered from 1, so index 4 is Song 5.
    songs[4]["copyrightId"] = "rEMPTY5";
    AnswerResource("2003",
                   {{"code", "000000"}, {"resource", {{{"title", "Many"}, {"songItems", songs}}}}});
    // Holds requests open long enough to overlap; with instant answers the highest count could
    // stay at 1 and the lower bound below would fail.
    listen_requests_.delay = std::chrono::milliseconds(50);
    const auto result = Run({Address("/v3/music/album/17")});
    // Its reason goes to the log too.
    EXPECT_EQ(result.standard_output, testing::DownloadReport(17, 16, 0, 1) + testing::kSeeTheLog);
    EXPECT_THAT(result.standard_error, Not(HasSubstr("Get song download url failed")));
    EXPECT_THAT(result.standard_error,
                HasSubstr("[WARN] cause: Migu serves this song only inside mainland China, or "
                          "only to logged-in users"));
    EXPECT_LE(listen_requests_.Most(), 16);
    // A bound of 2 proves that requests overlap without depending on how many the machine manages
    // to start within the delay.
    EXPECT_GE(listen_requests_.Most(), 2);
    std::vector<std::string> order;
    for (const auto& request : media_.Requests()) order.push_back(request.path);
    ASSERT_EQ(order.size(), 16u);
    EXPECT_EQ(order.front(), "/m/r1.mp3");
    // Song 5 has no address and never reaches media_, so r6 moves up to index 4. The order of the
    // downloads follows the album although the lookups before them overlap.
    EXPECT_EQ(order[4], "/m/r6.mp3");
    EXPECT_EQ(order.back(), "/m/r17.mp3");
}

TEST_F(MiguTest, CatalogueErrors) {
    // The status is a success and the list is empty, so the error has to come from checking the
    // content, not the code.
    Answer(web_, "/v3/api/music/audioPlayer/songs",
           {{"returnCode", "000000"}, {"items", json::array()}});
    EXPECT_THAT(Run({Address("/v3/music/song/1")}).standard_error,
                HasSubstr("[FATAL] SongRequest: empty song id"));

    AnswerResource("2002", {{"code", "000000"}, {"resource", json::array()}});
    EXPECT_THAT(Run({Address("/v3/music/artist/1")}).standard_error,
                HasSubstr("[FATAL] ArtistRequest: empty artist resource"));

    // The code is a number where a string is expected, so the run must end with a message naming
    // the field and exit status 1, not treat 0 as a status.
    AnswerResource("2003", {{"code", 0}});
    const auto typed = Run({Address("/v3/music/album/1")});
    EXPECT_EQ(typed.exit_status, 1);
    EXPECT_THAT(
        typed.standard_error,
        HasSubstr(
            "[FATAL] AlbumRequest: GetAlbumResource api request error: json: field \"code\""));

    // A well-formed refusal takes another path than the type error: its code and info are joined
    // into "999999: gone".
    AnswerResource("2021", {{"code", "999999"}, {"info", "gone"}});
    EXPECT_THAT(
        Run({Address("/v3/music/playlist/1")}).standard_error,
        HasSubstr("[FATAL] PlaylistRequest: GetPlaylistResource api status error: 999999: gone"));
}

}  // namespace
}  // namespace tunegrab
