// Kugou addresses from the command line to files, against a loopback fake of
// its mobile, catalogue and song-address hosts.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/audio.h"
#include "support/digest.h"
#include "support/fake_service.h"
#include "support/paths.h"
#include "support/program_test.h"

namespace tunegrab {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The hash of the real info answer's song.
const std::string kRealSampleHash = "3C14558194418A6D9C96B5CC30BB1C9D";

json Songs(int count) {
    json songs = json::array();
    for (int i = 1; i <= count; ++i) {
        songs.push_back({{"filename", "Singer - Track " + std::to_string(i)},
                         {"extname", "mp3"},
                         {"hash", "H" + std::to_string(i)}});
    }
    return songs;
}

class KugouTest : public testing::ProgramTest {
protected:
    void SetUp() override {
        environment_ = {{"TUNEGRAB_KUGOU_MOBILE_API_HOST", kugou_.Host()},
                        {"TUNEGRAB_KUGOU_CATALOGUE_API_HOST", kugou_.Host()},
                        {"TUNEGRAB_KUGOU_SONG_ADDRESS_HOST", kugou_.Host()}};
        // Song addresses: "NOURL…" hashes get none, "TWO…" two; the key must
        // be the signed one. Requests are counted while in flight.
        kugou_.Route("GET", "/i/v2/", [this](const httplib::Request& q, httplib::Response& r) {
            const testing::InFlight::Visit visit(address_requests_);
            const std::string hash = q.get_param_value("hash");
            json answer = {{"status", 1}, {"bitRate", 128}, {"extName", "mp3"}};
            if (q.get_param_value("key") != testing::Md5(hash + "kgcloudv2")) {
                answer = {{"status", 0}};
            } else if (hash.starts_with("NOURL")) {
                answer["url"] = json::array();
            } else if (hash.starts_with("TWO")) {
                answer["url"] = {kugou_.Url("/media/" + hash + ".mp3"),
                                 kugou_.Url("/media/other.mp3")};
            } else {
                answer["url"] = {kugou_.Url("/media/" + hash + ".mp3")};
            }
            r.set_content(answer.dump(), "application/json");
        });
        kugou_.Route(
            "GET", R"(/media/(\w+)\.mp3)", [](const httplib::Request& q, httplib::Response& r) {
                // The real info answer's song lasts 164 seconds.
                const std::string hash = q.matches[1];
                r.set_content(
                    testing::AudioOf("audio of " + hash, "mp3", hash == kRealSampleHash ? 164 : 2),
                    "audio/mpeg");
            });
    }

    void Answer(const std::string& path, const json& body) {
        testing::AnswerJson(kugou_, path, body);
    }
    std::string Origin() const { return "http://" + kugou_.Host(); }

    testing::FakeService kugou_;
    testing::InFlight address_requests_;
};

TEST_F(KugouTest, SongWithSignedAddress) {
    Answer("/api/v1/song/get_song_info", {{"status", 1},
                                          {"fileName", "Singer - Hit"},
                                          {"extName", "mp3"},
                                          {"hash", "TWO1"},
                                          {"extra", {{"128hash", "x"}}}});
    const auto result = Run({"https://www.kugou.com/song/#hash=TWO1"});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("Singer - Hit.mp3"), "audio of TWO1");  // the first of two addresses
    const auto song = kugou_.RequestsTo("/api/v1/song/get_song_info").at(0);
    EXPECT_EQ(song.target, "/api/v1/song/get_song_info?cmd=playInfo&hash=TWO1");
    EXPECT_EQ(song.Header("Origin"), Origin());
    EXPECT_EQ(song.Header("Referer"), Origin());
    EXPECT_EQ(kugou_.RequestsTo("/i/v2/").at(0).Header("Origin"), Origin());
}

TEST_F(KugouTest, SongInfoFromTheCurrentCallWhenTheOriginalIsGone) {
    // The original song info path is not served (404); the current one gives
    // the real answer of a free song.
    std::string current =
        testing::ReadText(testing::SamplesDir() / "kugou/getSongInfo_playInfo_free.json");
    kugou_.Route("GET", "/app/i/getSongInfo.php",
                 [&](const httplib::Request&, httplib::Response& r) {
                     r.set_content(current, "text/html; charset=utf-8");
                 });
    const auto result =
        Run({"-v", "https://www.kugou.com/song/#hash=3C14558194418A6D9C96B5CC30BB1C9D"});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("花京院ぺろ、重音テト - ラナンキュラス (feat. 重音テト).mp3"),
              "audio of 3C14558194418A6D9C96B5CC30BB1C9D");
    EXPECT_EQ(kugou_.RequestsTo("/app/i/getSongInfo.php").at(0).target,
              "/app/i/getSongInfo.php?cmd=playInfo&hash=3C14558194418A6D9C96B5CC30BB1C9D");
    EXPECT_EQ(kugou_.RequestsTo("/app/i/getSongInfo.php").at(0).Header("Origin"), Origin());
    EXPECT_EQ(kugou_.RequestsTo("/api/v1/song/get_song_info").size(), 1u);
    EXPECT_THAT(result.standard_error,
                HasSubstr("SongRequest: GetSong: route get_song_info given up (gone): SongRequest: "
                          "GetSong api request error: " +
                          kugou_.Host() + " answered 404 Not Found"));

    // Both refusing: the original call's reason.
    Answer("/api/v1/song/get_song_info", {{"status", 0}, {"error", "no such song"}});
    current = json{{"status", 0}, {"error", "other"}}.dump();
    const auto refused = Run({"https://www.kugou.com/song/#hash=AB"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_THAT(refused.standard_error,
                HasSubstr("[FATAL] SongRequest: GetSong api status error: 0: no such song"));
}

TEST_F(KugouTest, SingerAlbumAndPlaylistPages) {
    Answer("/api/v3/singer/info", {{"status", 1}, {"data", {{"singername", "The Singer"}}}});
    Answer("/api/v3/singer/song", {{"status", 1}, {"data", {{"info", Songs(2)}}}});
    EXPECT_EQ(Run({"https://www.kugou.com/singer/352.html"}).standard_output,
              testing::DownloadReport(2, 2, 0, 0));
    EXPECT_EQ(Saved("The Singer/Singer - Track 2.mp3"), "audio of H2");
    EXPECT_EQ(kugou_.RequestsTo("/api/v3/singer/info").at(0).target,
              "/api/v3/singer/info?singerid=352");
    EXPECT_EQ(kugou_.RequestsTo("/api/v3/singer/song").at(0).target,
              "/api/v3/singer/song?page=1&pagesize=50&singerid=352");
    EXPECT_EQ(kugou_.RequestsTo("/api/v3/singer/song").at(0).Header("Origin"), Origin());

    Answer("/api/v3/album/info", {{"status", 1}, {"data", {{"albumname", ".."}}}});
    Answer("/api/v3/album/song", {{"status", 1}, {"data", {{"info", Songs(1)}}}});
    EXPECT_EQ(Run({"https://www.kugou.com/yy/album/single/9.html"}).standard_output,
              testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("Singer - Track 1.mp3"), "audio of H1");

    Answer("/api/v3/special/info", {{"status", 1}, {"data", {{"specialname", "Mix: 1/2"}}}});
    json with_null = Songs(1);
    with_null.push_back(nullptr);
    Answer("/api/v3/special/song", {{"status", 1}, {"data", {{"info", with_null}}}});
    EXPECT_EQ(Run({"https://www.kugou.com/yy/special/single/546.html"}).standard_output,
              testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("Mix 12/Singer - Track 1.mp3"), "audio of H1");
    // The playlist's songs request alone goes without Origin and Referer.
    EXPECT_EQ(kugou_.RequestsTo("/api/v3/special/info").at(0).Header("Origin"), Origin());
    EXPECT_EQ(kugou_.RequestsTo("/api/v3/special/song").at(0).Header("Origin"), "");
    EXPECT_EQ(kugou_.RequestsTo("/api/v3/special/song").at(0).Header("Referer"), "");
}

TEST_F(KugouTest, FortySongsAtMostSixteenAddressRequestsAndInOrder) {
    json songs = Songs(40);
    songs[3]["hash"] = "NOURL4";
    Answer("/api/v3/album/info", {{"status", 1}, {"data", {{"albumname", "Forty"}}}});
    Answer("/api/v3/album/song", {{"status", 1}, {"data", {{"info", songs}}}});
    address_requests_.delay = std::chrono::milliseconds(50);
    const auto result = Run({"https://www.kugou.com/yy/album/single/40.html"});
    // The sold song is logged with its reason.
    EXPECT_EQ(result.standard_output, testing::DownloadReport(40, 39, 0, 1) + testing::kSeeTheLog);
    // An address answer without an address is a sold song's.
    EXPECT_THAT(result.standard_error,
                HasSubstr("[WARN] cause: Kugou sells this song; it cannot be downloaded without "
                          "buying it"));
    EXPECT_LE(address_requests_.Most(), 16);
    EXPECT_GE(address_requests_.Most(), 2);
    std::vector<std::string> order;
    for (const auto& request : kugou_.Requests()) {
        if (request.path.starts_with("/media/")) order.push_back(request.path);
    }
    ASSERT_EQ(order.size(), 39u);
    EXPECT_EQ(order.front(), "/media/H1.mp3");
    EXPECT_EQ(order[3], "/media/H5.mp3");
    EXPECT_EQ(order.back(), "/media/H40.mp3");
}

TEST_F(KugouTest, CatalogueErrors) {
    Answer("/api/v3/album/info", {{"status", 0}, {"error", "x"}});
    const auto info = Run({"https://www.kugou.com/yy/album/single/1.html"});
    EXPECT_EQ(info.exit_status, 1);
    EXPECT_THAT(info.standard_error,
                HasSubstr("[FATAL] AlbumRequest: GetAlbumInfo api status error: 0: x"));
    EXPECT_TRUE(kugou_.RequestsTo("/api/v3/album/song").empty());

    Answer("/api/v3/singer/info", {{"status", 1}, {"data", {{"singername", "S"}}}});
    Answer("/api/v3/singer/song", {{"status", 1}, {"data", {{"info", json::array()}}}});
    EXPECT_THAT(Run({"https://www.kugou.com/singer/1.html"}).standard_error,
                HasSubstr("[FATAL] ArtistRequest: empty artist data"));

    Answer("/api/v3/special/info", {{"status", "1"}});
    const auto typed = Run({"https://www.kugou.com/yy/special/single/1.html"});
    EXPECT_EQ(typed.exit_status, 1);
    // An info failure in decoding comes back with no prefix of its own.
    EXPECT_THAT(typed.standard_error, HasSubstr("[FATAL] json: field \"status\""));
}

TEST_F(KugouTest, AnErrorAnswersStatusIsTheReasonWhateverItsDataHolds) {
    // Kugou sends an empty array where the data object belongs.
    Answer("/api/v3/album/info", {{"status", 0}, {"error", "x"}, {"data", json::array()}});
    const auto info = Run({"https://www.kugou.com/yy/album/single/1.html"});
    EXPECT_EQ(info.exit_status, 1);
    EXPECT_THAT(info.standard_error,
                HasSubstr("[FATAL] AlbumRequest: GetAlbumInfo api status error: 0: x"));
}

}  // namespace
}  // namespace tunegrab
