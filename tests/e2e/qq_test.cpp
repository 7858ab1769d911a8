// QQ Music addresses from the command line to files, against loopback fakes
// of its API hosts (HTTPS) and its media host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/audio.h"
#include "support/fake_service.h"
#include "support/program_test.h"

namespace tunegrab {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// A song record with just the fields these tests rely on. "singer" is an array of objects, here of
// one, and its name becomes the front of the saved name: Song("abc", "Title") ends up as "Singer -
// Title.mp3".
json Song(const std::string& mid, const std::string& title, const std::string& singer = "Singer") {
    return {{"mid", mid}, {"title", title}, {"singer", {{{"name", singer}}}}};
}

// Mids and titles both count from 1, so Songs(25, "s") ends with mid "s25" titled "Track 25". The
// handlers in SetUp choose their answer by how a mid begins, so the prefix also decides how the
// songs' keys are answered.
json Songs(int count, const std::string& prefix) {
    json songs = json::array();
    for (int i = 1; i <= count; ++i) {
        songs.push_back(Song(prefix + std::to_string(i), "Track " + std::to_string(i)));
    }
    return songs;
}

// "127.0.0.1:PORT" of a port where nothing listens.
std::string RefusingHost() {
    std::string address = testing::RefusingAddress();  // "http://127.0.0.1:PORT/"
    return address.substr(7, address.size() - 8);
}

class QQTest : public testing::ProgramTest {
protected:
    void SetUp() override {
        // Both API settings name the same fake, so catalogue and key calls all arrive at api_.
        // "mobile.media" is never looked up as a host: it comes back as the first path segment of
        // the requests to media_, which is why the media route begins with it.
        environment_ = {{"TUNEGRAB_QQ_API_HOST", api_.Host()},
                        {"TUNEGRAB_QQ_UNIFIED_API_HOST", api_.Host()},
                        {"TUNEGRAB_QQ_MEDIA_HOST", media_.Host()},
                        {"TUNEGRAB_QQ_MOBILE_MEDIA_HOST", "mobile.media"},
                        // No cover is served: a cover never fails a track.
                        {"TUNEGRAB_QQ_IMAGE_HOST", RefusingHost()},
                        {"SSL_CERT_FILE", testing::FakeService::CertificateFile()}};
        // Keys: "nokey…" songs get no entry, "empty…" songs an empty key, a
        // batch holding "fail…" is refused; the others a key of their own.
        api_.Route(
            "GET", "/cgi-bin/musicu.fcg", [this](const httplib::Request& q, httplib::Response& r) {
                // The GET call carries its whole JSON document in the "data" query parameter; this
                // takes out the mids of one batch.
                const json asked =
                    json::parse(q.get_param_value("data"))["req0"]["param"]["songmid"];
                {
                    // Handlers run on the service's threads while the test reads the list, hence
                    // the lock. The size is noted before any mid is looked at, so a refused batch
                    // counts too.
                    std::lock_guard lock(mu_);
                    key_batches_.push_back(asked.size());
                }
                json entries = json::array();
                for (const auto& mid : asked) {
                    const std::string text = mid.get<std::string>();
                    // Returning here drops the entries gathered so far: one "fail" mid costs its
                    // whole batch the keys, not just its own song.
                    if (text.starts_with("fail"))
                        return r.set_content(R"({"code":500})", "application/json");
                    if (text.starts_with("nokey")) continue;
                    entries.push_back({{"filename", "C400" + text + ".m4a"},
                                       {"songmid", text},
                                       {"vkey", text.starts_with("empty") ? "" : "key" + text},
                                       // A VIP song's entry, as the real answers have it.
                                       {"result", text.starts_with("empty") ? 104003 : 0}});
                }
                // "testfile2g" holds a key only where a test sets default_key_: "DEFAULT" gives
                // "C400x.m4a?vkey=DEFAULT&guid=1". Otherwise it is an empty string.
                r.set_content(
                    json{{"code", 0},
                         {"req0",
                          {{"data",
                            {{"midurlinfo", entries},
                             {"testfile2g", default_key_.empty()
                                                ? ""
                                                : "C400x.m4a?vkey=" + default_key_ + "&guid=1"}}}}}}
                        .dump(),
                    "application/json");
            });
        // The body repeats the mid from the path and the key from the query, so the saved content
        // proves which song was fetched with which key: M500abc.mp3 with vkey=keyabc gives "audio
        // of abc with keyabc".
        media_.Route("GET", R"(/mobile\.media/M500(\w+)\.mp3)",
                     [](const httplib::Request& q, httplib::Response& r) {
                         r.set_content(testing::AudioOf("audio of " + std::string(q.matches[1]) +
                                                        " with " + q.get_param_value("vkey")),
                                       "audio/mpeg");
                     });
    }

    // The handlers use the fixture's state: they end before it does.
    void TearDown() override {
        // Members are destroyed in reverse order of declaration, so mu_ and key_batches_ would go
        // before api_, and a handler still running would touch them after their end.
        api_.Stop();
        media_.Stop();
    }

    void Answer(const std::string& path, const json& body) {
        testing::AnswerJson(api_, path, body);
    }
    // Hands out a copy made under the lock, so a test can compare it freely. Sizes stand in order
    // of arrival, over all runs of the test.
    std::vector<std::size_t> KeyBatches() {
        std::lock_guard lock(mu_);
        return key_batches_;
    }

    testing::FakeService api_{testing::FakeService::Scheme::kHttps};
    testing::FakeService media_;
    std::mutex mu_;
    std::vector<std::size_t> key_batches_;
    // The key handler reads this without the lock, so set it before Run, not during one.
    std::string default_key_;
};

TEST_F(QQTest, SongPageDownloadsWithItsKey) {
    Answer("/v8/fcg-bin/fcg_play_single_song.fcg", {{"code", 0}, {"data", {Song("abc", "Title")}}});
    const auto result = Run({"https://y.qq.com/n/yqq/song/abc.html"});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("Singer - Title.mp3"), "audio of abc with keyabc");
    const auto requests = api_.RequestsTo("/v8/fcg-bin/fcg_play_single_song.fcg");
    ASSERT_EQ(requests.size(), 1u);
    // Compares the whole target, so the order of the query parameters counts as well as their
    // values.
    EXPECT_EQ(requests[0].target,
              "/v8/fcg-bin/fcg_play_single_song.fcg?format=json&platform=yqq&songmid=abc");
    EXPECT_EQ(requests[0].Header("Origin"), "https://" + api_.Host());
    const auto media = media_.Requests();
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0].target,
              "/mobile.media/M500abc.mp3?guid=7332953645&vkey=keyabc&uin=0&fromtag=8");

    // Run again, the song on disk: no key is asked for it.
    const std::size_t keys = KeyBatches().size();
    // The track still counts in the total, but moves from the second number of the report to the
    // last.
    EXPECT_EQ(Run({"https://y.qq.com/n/yqq/song/abc.html"}).standard_output,
              testing::DownloadReport(1, 0, 0, 1));
    EXPECT_EQ(KeyBatches().size(), keys);
}

TEST_F(QQTest, SingerAndAlbumWithBatchedKeys) {
    json list = json::array();
    for (const auto& song : Songs(25, "s")) list.push_back({{"musicData", song}});
    // The list now has 26 elements, yet the report below expects 25 tracks: this one is passed
    // over without counting as a failure.
    list.push_back(json::object());  // an element without a song
    // The slash must not split the folder name in two: "Sing/er" is saved as the folder "Singer".
    Answer("/v8/fcg-bin/fcg_v8_singer_track_cp.fcg",
           {{"code", 0}, {"data", {{"list", list}, {"singer_name", "Sing/er"}}}});
    const auto singer = Run({"-n", "8", "https://y.qq.com/n/yqq/singer/mid1.html"});
    EXPECT_EQ(singer.standard_output, testing::DownloadReport(25, 25, 0, 0))
        << singer.standard_error;
    // At most ten mids go into a key request, so 25 songs make batches of 10, 10 and 5.
    EXPECT_EQ(KeyBatches(), (std::vector<std::size_t>{10, 10, 5}));
    EXPECT_EQ(Saved("Singer/Singer - Track 25.mp3"), "audio of s25 with keys25");

    // An album named ".." must not lead out of the download folder: the song is expected there
    // directly, with no album folder.
    Answer("/v8/fcg-bin/fcg_v8_album_detail_cp.fcg",
           {{"code", 0},
            {"data",
             {{"getAlbumInfo", {{"Falbum_name", ".."}}}, {"getSongInfo", {Song("a1", "Only")}}}}});
    EXPECT_EQ(Run({"https://y.qq.com/n/yqq/album/al.html"}).standard_output,
              testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("Singer - Only.mp3"), "audio of a1 with keya1");
}

// The answer's "testfile2g" key is that of a fixed test file: a song
// without a key of its own is left out, with what its result says.
TEST_F(QQTest, SongsWithoutAKeyOfTheirOwnAreLeftOutWithTheReason) {
    default_key_ = "DEFAULT";
    Answer("/v8/fcg-bin/fcg_v8_album_detail_cp.fcg",
           {{"code", 0},
            {"data",
             {{"getAlbumInfo", {{"Falbum_name", "Keys"}}},
              {"getSongInfo",
               {Song("empty1", "Vip"), Song("nokey1", "Lost"), Song("ok1", "Fine")}}}}});
    const auto result = Run({"-v", "https://y.qq.com/n/yqq/album/k.html"});
    // Three songs are listed but the total is 1: songs without a key are left out before the
    // tracks are counted, so they don't show as failures either.
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_THAT(result.standard_error,
                HasSubstr("[ERROR] get vkey failed: Singer - Vip.mp3 [empty1]\n"));
    EXPECT_THAT(result.standard_error,
                HasSubstr("[ERROR] cause: 104003: QQ Music gives this file only to logged-in "
                          "users: import your browser's cookies with -cookies FILE\n"));
    EXPECT_THAT(result.standard_error,
                HasSubstr("[ERROR] get vkey failed: Singer - Lost.mp3 [nokey1]"));
    EXPECT_THAT(result.standard_error, Not(HasSubstr("DEFAULT")));
    EXPECT_FALSE(fs::exists(workspace_ / "downloads" / "Keys" / "Singer - Vip.mp3"));
    EXPECT_FALSE(fs::exists(workspace_ / "downloads" / "Keys" / "Singer - Lost.mp3"));
    // Checks the requests as well as the files, since an address built from the test file's key
    // could be tried and still leave no file behind.
    for (const auto& media : media_.Requests()) {
        EXPECT_EQ(media.target.find("DEFAULT"), std::string::npos) << media.target;
    }
}

TEST_F(QQTest, PlaylistGoesDiscByDiscAndLosesOnlyAFailingDisc) {
    // Three discs: one that works, one whose key batch is refused, and a null element. All four
    // songs would fit in one batch of ten, where "fail1" would cost the others their keys, so the
    // three downloads show that keys are asked for disc by disc.
    Answer("/v8/fcg-bin/fcg_v8_playlist_cp.fcg",
           {{"code", 0},
            {"data",
             {{"cdlist",
               {{{"dissname", "Disc: One"}, {"songlist", Songs(3, "d")}},
                {{"dissname", "Disc Two"}, {"songlist", {Song("fail1", "Refused")}}},
                nullptr}}}}});
    const auto result = Run({"https://y.qq.com/n/yqq/playsquare/55.html"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_output, testing::DownloadReport(3, 3, 0, 0));
    // The colon of "Disc: One" is dropped from the folder name.
    EXPECT_EQ(Saved("Disc One/Singer - Track 2.mp3"), "audio of d2 with keyd2");
}

TEST_F(QQTest, CatalogueErrorsAreFatal) {
    Answer("/v8/fcg-bin/fcg_v8_album_detail_cp.fcg", {{"code", -1}});
    const auto album = Run({"https://y.qq.com/n/yqq/album/x.html"});
    EXPECT_EQ(album.exit_status, 1);
    EXPECT_THAT(album.standard_error,
                HasSubstr("[FATAL] AlbumRequest: GetAlbum api status error: -1"));

    // A "code" of 0 is not enough for a playlist: an empty "cdlist" is fatal too.
    Answer("/v8/fcg-bin/fcg_v8_playlist_cp.fcg",
           {{"code", 0}, {"data", {{"cdlist", json::array()}}}});
    EXPECT_THAT(Run({"https://y.qq.com/n/yqq/playlist/1.html"}).standard_error,
                HasSubstr("[FATAL] PlaylistRequest: empty playlist data"));

    // Unlike the playlist, a song call that answers with no songs is no error: the run exits with
    // 0 and prints nothing, not even a report.
    Answer("/v8/fcg-bin/fcg_play_single_song.fcg", {{"code", 0}, {"data", json::array()}});
    const auto empty = Run({"https://y.qq.com/n/yqq/song/none.html"});
    EXPECT_EQ(empty.exit_status, 0);
    EXPECT_EQ(empty.standard_output, "");
}

}  // namespace
}  // namespace tunegrab
