// The track download in-process: a fake media host, a run context and a
// scratch download directory.
#include "fetch/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "provider/context.h"
#include "provider/kuwo/parse.h"
#include "provider/kuwo/spec.h"
#include "provider/track_source.h"
#include "support/audio.h"
#include "support/fake_service.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace tunegrab::provider {
namespace {

using ecode::Status;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The track downloaded on its own through the run, its file put in place
// on this thread, its outcome logged.
TrackOutcome DownloadAlone(const Context& run, Track& track) {
    TrackSource source(run, track);
    fetch::Downloaded downloaded =
        fetch::Download(DownloadOptions(run), track, source, run.progress, fetch::kSerialMode);
    TrackOutcome outcome = downloaded.place ? downloaded.place() : std::move(downloaded.outcome);
    fetch::LogOutcome(outcome, std::nullopt);
    return outcome;
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        media_.Route("GET", "/song.mp3", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(testing::AudioOf("the song"), "audio/mpeg");
        });
        media_.Route("GET", "/cut.mp3", [](const httplib::Request&, httplib::Response& r) {
            testing::ServeCutShort(r, testing::AudioOf("the whole song"), 4);
        });
        media_.Route("GET", "/part.mp3", [](const httplib::Request&, httplib::Response& r) {
            r.status = 206;
            r.set_header("Content-Range", "bytes 0-99/1000");
            r.set_content(std::string(100, 'p'), "audio/mpeg");
        });
        media_.Route("GET", "/none.mp3",
                     [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
        test_.config.DownloadDir = (downloads_ / "downloads").string();
    }

    Track TrackAt(const std::string& path) const {
        Track track;
        track.FileName = "Artist - Title.mp3";
        track.SavePath = "Album";
        track.Playable = true;
        track.DownloadURL = media_.Url(path);
        track.Provider = Service::Kuwo;
        return track;
    }

    fs::path Target() const { return downloads_ / "downloads/Album/Artist - Title.mp3"; }

    testing::FakeService media_;
    testing::TempDir downloads_;
    testing::TestRun test_;
};

TEST_F(DownloadTest, WritesTheTrackAndTellsTheObserver) {
    Track track = TrackAt("/song.mp3");
    EXPECT_EQ(DownloadAlone(test_.run, track).Status, Status::Successful);
    EXPECT_EQ(testing::TextOf(testing::ReadText(Target())), "the song");
    const auto size = static_cast<std::int64_t>(testing::AudioOf("the song").size());
    EXPECT_EQ(test_.progress.announced, std::vector<std::int64_t>{size});
    EXPECT_EQ(test_.progress.received, size);
    EXPECT_EQ(test_.progress.endings, std::vector<bool>{true});

    // There now; replaced only when overwriting.
    Track again = TrackAt("/song.mp3");
    EXPECT_EQ(DownloadAlone(test_.run, again).Status, Status::AlreadyDownloaded);
    test_.config.DownloadOverwrite = true;
    Track replaced = TrackAt("/song.mp3");
    EXPECT_EQ(DownloadAlone(test_.run, replaced).Status, Status::Successful);
}

TEST_F(DownloadTest, AnEmptyFileUnderTheTracksNameIsNotTheTrack) {
    fs::create_directories(Target().parent_path());
    testing::WriteText(Target(), "");
    Track track = TrackAt("/song.mp3");
    EXPECT_EQ(DownloadAlone(test_.run, track).Status, Status::Successful);
    EXPECT_EQ(testing::TextOf(testing::ReadText(Target())), "the song");

    // Anything else there is kept.
    testing::WriteText(Target(), "x");
    Track again = TrackAt("/song.mp3");
    EXPECT_EQ(DownloadAlone(test_.run, again).Status, Status::AlreadyDownloaded);
    EXPECT_EQ(testing::TextOf(testing::ReadText(Target())), "x");
}

TEST_F(DownloadTest, FailuresLeaveNothingAndSayWhy) {
    struct Case {
        std::string path;
        bool playable;
        Status status;
        std::vector<bool> endings;  // what the observer heard
        std::string cause;          // part of it; empty: none given
    };
    for (const Case& c : std::vector<Case>{
             {"/song.mp3", false, Status::SongUnavailable, {}, ""},
             {"/missing.mp3",
              true,
              Status::HTTPRequestException,
              {},
              "answered 404 Not Found for the track's address"},
             // A part of the track, or no content, is not the track.
             {"/part.mp3",
              true,
              Status::HTTPRequestException,
              {},
              "answered 206 Partial Content for the track's address"},
             {"/none.mp3",
              true,
              Status::HTTPRequestException,
              {},
              "answered 204 No Content for the track's address"},
             {"/cut.mp3", true, Status::FileTransferException, {false}, "bytes remaining"},
         }) {
        testing::TestRun test;
        test.config.DownloadDir = test_.config.DownloadDir;
        Track track = TrackAt(c.path);
        track.Playable = c.playable;
        const TrackOutcome outcome = DownloadAlone(test.run, track);
        EXPECT_EQ(outcome.Status, c.status) << c.path;
        if (c.cause.empty()) {
            EXPECT_FALSE(outcome.Cause) << c.path;
        } else {
            ASSERT_TRUE(outcome.Cause) << c.path;
            EXPECT_THAT(outcome.Cause->Text(), HasSubstr(c.cause)) << c.path;
        }
        EXPECT_EQ(test.progress.endings, c.endings) << c.path;
        EXPECT_FALSE(fs::exists(Target())) << c.path;
        EXPECT_THAT(testing::TemporaryFilesUnder(downloads_.path()), ::testing::IsEmpty());
    }
}

// A track that broke off or met a passing server failure is fetched again
// from nothing, into a new temporary file; one that the server refused is
// not.
TEST_F(DownloadTest, PassingFailuresStartTheTrackAgain) {
    std::atomic<int> asked = 0;
    media_.Route("GET", "/flaky.mp3", [&](const httplib::Request&, httplib::Response& r) {
        switch (asked++) {
            case 0:
                r.status = 503;
                r.set_header("Retry-After", "0");
                break;
            case 1:
                testing::ServeCutShort(r, testing::AudioOf("the whole song"), 4);
                break;
            default:
                r.set_content(testing::AudioOf("the whole song"), "audio/mpeg");
        }
    });
    testing::TestRun test;
    test.settings.retry_base_ms = 1;
    test.config.DownloadDir = test_.config.DownloadDir;
    test.config.Retries = 3;
    Track track = TrackAt("/flaky.mp3");
    EXPECT_EQ(DownloadAlone(test.run, track).Status, Status::Successful);
    EXPECT_EQ(asked.load(), 3);
    EXPECT_EQ(testing::TextOf(testing::ReadText(Target())), "the whole song");
    EXPECT_THAT(testing::TemporaryFilesUnder(downloads_.path()), ::testing::IsEmpty());

    Track missing = TrackAt("/missing.mp3");
    test.config.DownloadOverwrite = true;
    EXPECT_EQ(DownloadAlone(test.run, missing).Status, Status::HTTPRequestException);
    EXPECT_EQ(media_.RequestsTo("/missing.mp3").size(), 1u);

    test.config.Retries = 0;
    asked = 0;
    Track once = TrackAt("/flaky.mp3");
    EXPECT_EQ(DownloadAlone(test.run, once).Status, Status::HTTPRequestException);
    EXPECT_EQ(asked.load(), 1);
}

// Further addresses are tried in order when one gives no track; one that
// broke off after some bytes is fetched again from the same address. Once a
// first address is gone, the tracks that share the note start at the next.
TEST_F(DownloadTest, FurtherAddressesStandInForOnesThatGiveNoTrack) {
    media_.Route("GET", "/forbidden.mp3",
                 [](const httplib::Request&, httplib::Response& r) { r.status = 403; });
    media_.Route("GET", "/wants-referer.mp3", [](const httplib::Request& q, httplib::Response& r) {
        if (q.get_header_value("Referer") != "http://media.example") return void(r.status = 403);
        r.set_content(testing::AudioOf("the song"), "audio/mpeg");
    });
    auto order = fetch::NewAddressOrder();
    auto tracked = [&](std::vector<std::string> fallbacks) {
        Track track = TrackAt("/forbidden.mp3");
        track.FallbackURLs = std::move(fallbacks);
        track.AddressOrder = order;
        track.MediaReferer = "http://media.example";
        return track;
    };

    testing::TestRun test;
    test.config.DownloadDir = test_.config.DownloadDir;
    test.config.DownloadOverwrite = true;
    test.settings.retry_base_ms = 1;
    Track track = tracked({testing::RefusingAddress(), media_.Url("/wants-referer.mp3")});
    EXPECT_EQ(DownloadAlone(test.run, track).Status, Status::Successful);
    EXPECT_EQ(testing::TextOf(testing::ReadText(Target())), "the song");
    EXPECT_TRUE(order->IsGone(0));
    EXPECT_EQ(media_.RequestsTo("/forbidden.mp3").size(), 1u);

    Track next = tracked({media_.Url("/wants-referer.mp3")});
    EXPECT_EQ(DownloadAlone(test.run, next).Status, Status::Successful);
    EXPECT_EQ(media_.RequestsTo("/forbidden.mp3").size(), 1u);

    // All fail: the first failure that came with an answer is the one told.
    order = fetch::NewAddressOrder();
    Track none = tracked({testing::RefusingAddress(), media_.Url("/missing.mp3")});
    none.DownloadURL = testing::RefusingAddress();
    const TrackOutcome outcome = DownloadAlone(test.run, none);
    EXPECT_EQ(outcome.Status, Status::HTTPRequestException);
    ASSERT_TRUE(outcome.Cause);
    EXPECT_THAT(outcome.Cause->Text(), HasSubstr("answered 404 Not Found"));
    EXPECT_THAT(testing::TemporaryFilesUnder(downloads_.path()), ::testing::IsEmpty());

    // A body that stops before its first byte gave nothing of the track:
    // the next address is tried too.
    media_.Route("GET", "/silent.mp3", [](const httplib::Request&, httplib::Response& r) {
        testing::ServeWithPause(r, testing::AudioOf("never"), 0, std::chrono::milliseconds(3'000));
    });
    test.settings.stall_seconds = 1;
    test.config.Retries = 0;
    Track stalls = tracked({media_.Url("/wants-referer.mp3")});
    stalls.DownloadURL = media_.Url("/silent.mp3");
    stalls.AddressOrder = nullptr;
    EXPECT_EQ(DownloadAlone(test.run, stalls).Status, Status::Successful);
    EXPECT_EQ(testing::TextOf(testing::ReadText(Target())), "the song");
}

// A whole body is the track only when it is audio as long as the song:
// an error page saved as the track, or a clip of it, never lands under the
// track's name. A preview kept as such is not held against the song.
TEST_F(DownloadTest, ClipsAndPagesAreNotTheTrack) {
    media_.Route("GET", "/page.mp3", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<html><body>Access denied</body></html>", "audio/mpeg");
    });
    media_.Route("GET", "/30s.mp3", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(testing::AudioOf("clip", "mp3", 30), "audio/mpeg");
    });
    media_.Route("GET", "/100s.mp3", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(testing::AudioOf("short", "mp3", 100), "audio/mpeg");
    });
    struct Case {
        std::string path;
        int song_seconds;
        bool preview;
        Status status;
        std::string cause;  // part of it; empty: saved
    };
    for (const Case& c : std::vector<Case>{
             {"/page.mp3", 0, false, Status::FileTransferException, "not an audio file"},
             {"/30s.mp3", 240, false, Status::SongUnavailable,
              "the service served a 30-second clip instead of the 240-second song"},
             // Less than 60 % of the song.
             {"/100s.mp3", 200, false, Status::SongUnavailable,
              "the service served a 100-second clip instead of the 200-second song"},
             {"/30s.mp3", 240, true, Status::Successful, ""},
             {"/30s.mp3", 40, false, Status::Successful, ""},
             {"/30s.mp3", 0, false, Status::Successful, ""},
         }) {
        testing::TestRun test;
        test.config.DownloadDir = test_.config.DownloadDir;
        test.config.DownloadOverwrite = true;
        Track track = TrackAt(c.path);
        track.Info.Seconds = c.song_seconds;
        track.Preview = c.preview;
        const TrackOutcome outcome = DownloadAlone(test.run, track);
        EXPECT_EQ(outcome.Status, c.status) << c.path << " " << c.song_seconds;
        if (c.cause.empty()) {
            EXPECT_TRUE(fs::exists(Target())) << c.path;
        } else {
            ASSERT_TRUE(outcome.Cause) << c.path;
            EXPECT_THAT(outcome.Cause->Text(), HasSubstr(c.cause));
            EXPECT_FALSE(fs::exists(Target())) << c.path << " " << c.song_seconds;
        }
        fs::remove(Target());
        EXPECT_THAT(testing::TemporaryFilesUnder(downloads_.path()), ::testing::IsEmpty());
    }
}

// What is no audio, or a clip, at one address leaves the next to try.
TEST_F(DownloadTest, AFurtherAddressStandsInForAPageOrAClip) {
    media_.Route("GET", "/blocked.mp3", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<html>blocked</html>", "audio/mpeg");
    });
    Track track = TrackAt("/blocked.mp3");
    track.FallbackURLs = {media_.Url("/song.mp3")};
    EXPECT_EQ(DownloadAlone(test_.run, track).Status, Status::Successful);
    EXPECT_EQ(testing::TextOf(testing::ReadText(Target())), "the song");
}

// A type no reader here knows is kept as it came: it cannot be judged.
TEST_F(DownloadTest, ATypeThatCannotBeJudgedIsKeptAsItCame) {
    Track track = TrackAt("/song.mp3");
    track.FileName = "Artist - Title.wma";
    EXPECT_EQ(DownloadAlone(test_.run, track).Status, Status::Successful);
    EXPECT_EQ(testing::TextOf(testing::ReadText(downloads_ / "downloads/Album/Artist - Title.wma")),
              "the song");
}

// The saved track is tagged from what the catalogue told, with the album's
// cover fetched once for all its tracks.
TEST_F(DownloadTest, TracksAreTaggedWithOneCoverFetchPerAlbum) {
    media_.Route("GET", "/cover.jpg", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string("\xFF\xD8\xFF\xE0 a jpeg", 12), "image/jpeg");
    });
    testing::TestRun test;
    test.config.DownloadDir = test_.config.DownloadDir;
    test.config.Quality = conf::Quality::kExhigh;
    for (int i = 1; i <= 3; ++i) {
        Track track = TrackAt("/song.mp3");
        track.FileName = "Artist - Title " + std::to_string(i) + ".mp3";
        track.Info.Title = "Title " + std::to_string(i);
        track.Info.Artists = {"One", "Two"};
        track.Info.Album = "Album";
        track.Info.Track = i;
        track.Info.SongId = "s" + std::to_string(i);
        track.Info.CoverURL = media_.Url("/cover.jpg");
        EXPECT_EQ(DownloadAlone(test.run, track).Status, Status::Successful);
    }
    EXPECT_EQ(media_.RequestsTo("/cover.jpg").size(), 1u);
    TagLib::MPEG::File file((downloads_ / "downloads/Album/Artist - Title 2.mp3").c_str());
    ASSERT_NE(file.ID3v2Tag(), nullptr);
    EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "Title 2");
    EXPECT_EQ(file.ID3v2Tag()->track(), 2u);
    EXPECT_EQ(file.ID3v2Tag()->frameListMap()["APIC"].size(), 1u);
    EXPECT_THAT(file.ID3v2Tag()->comment().to8Bit(true), HasSubstr("kuwo s2; quality exhigh"));
}

// Cover and lyrics come while the track does: each answers only once the
// track was asked for, so fetched before it they would wait out their
// deadline and be left out.
TEST_F(DownloadTest, CoverAndLyricsAreFetchedWhileTheTrackComes) {
    std::atomic<bool> track_asked = false;
    const auto until_track_asked = [&track_asked] {
        for (int i = 0; i < 1000 && !track_asked; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    media_.Route("GET", "/awaited.mp3", [&](const httplib::Request&, httplib::Response& r) {
        track_asked = true;
        r.set_content(testing::AudioOf("the song"), "audio/mpeg");
    });
    media_.Route("GET", "/cover.jpg", [&](const httplib::Request&, httplib::Response& r) {
        until_track_asked();
        r.set_content(std::string("\xFF\xD8\xFF\xE0 a jpeg", 12), "image/jpeg");
    });
    Track track = TrackAt("/awaited.mp3");
    track.Info.CoverURL = media_.Url("/cover.jpg");
    track.Lyrics = [&](const Context&) {
        until_track_asked();
        return std::string("[00:01.00]la");
    };
    ASSERT_EQ(DownloadAlone(test_.run, track).Status, Status::Successful);
    TagLib::MPEG::File file(Target().c_str());
    ASSERT_NE(file.ID3v2Tag(), nullptr);
    EXPECT_EQ(file.ID3v2Tag()->frameListMap()["APIC"].size(), 1u);
    EXPECT_EQ(file.ID3v2Tag()->frameListMap()["USLT"].size(), 1u);
    EXPECT_EQ(testing::ReadText(downloads_ / "downloads/Album/Artist - Title.lrc"), "[00:01.00]la");
}

// An ID3v2.3 text frame: its id, its size in four plain bytes, no flags,
// then Latin-1 text.
std::string Id3Frame(const std::string& id, const std::string& text) {
    const std::size_t size = text.size() + 1;
    std::string frame = id;
    for (const int shift : {24, 16, 8, 0})
        frame.push_back(static_cast<char>((size >> shift) & 0xFF));
    return frame + std::string(2, '\0') + '\0' + text;
}

// A body with the service's own tags, an ID3v2.3 tag in front and an ID3v1
// tag at the end, is saved with ours at its head in their stead; the
// service's other frames stay, and so does the audio.
TEST_F(DownloadTest, TheServicesOwnTagsGiveWayToOurs) {
    const std::string frames = Id3Frame("TIT2", "Theirs") + Id3Frame("TCOM", "Composer");
    std::string id3 = "ID3";
    id3 += std::string("\x03\x00\x00", 3);
    for (const int shift : {21, 14, 7, 0})
        id3.push_back(static_cast<char>((frames.size() >> shift) & 0x7F));
    const std::string id3v1 = "TAG" + std::string(124, ' ') + '\x0C';
    const std::string body = id3 + frames + testing::AudioOf("the song", "mp3", 3) + id3v1;
    media_.Route("GET", "/tagged.mp3", [body](const httplib::Request&, httplib::Response& r) {
        r.set_content(body, "audio/mpeg");
    });
    Track track = TrackAt("/tagged.mp3");
    track.Info.Title = "Ours";
    ASSERT_EQ(DownloadAlone(test_.run, track).Status, Status::Successful);

    const std::string saved = testing::ReadText(Target().string());
    EXPECT_TRUE(saved.starts_with("ID3"));
    EXPECT_EQ(saved.find("ID3", 3), std::string::npos);
    EXPECT_EQ(saved.find("Theirs"), std::string::npos);
    EXPECT_EQ(testing::TextOf(saved), "the song");
    TagLib::MPEG::File file(Target().c_str());
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 4u);
    EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "Ours");
    // Their tag is left out whole, unread: none of its frames stays.
    EXPECT_FALSE(file.ID3v2Tag()->frameListMap().contains("TCOM"));
    EXPECT_FALSE(file.hasID3v1Tag());
}

// An endless body, one longer than it said, one that stops sending, and one
// that would fill the disk all end the track with a cause, and leave nothing.
TEST_F(DownloadTest, BodiesThatNeverEndOrWouldFillTheDiskAreCutOff) {
    media_.Route("GET", "/endless.mp3", [](const httplib::Request&, httplib::Response& r) {
        testing::ServeGenerated(r, 4 << 20, /*announce_length=*/false);
    });
    media_.Route("GET", "/stops.mp3", [](const httplib::Request&, httplib::Response& r) {
        testing::ServeWithPause(r, std::string(10'000, 'x'), 100, std::chrono::milliseconds(3'000));
    });
    media_.Route("GET", "/big.mp3", [](const httplib::Request&, httplib::Response& r) {
        testing::ServeGenerated(r, 200'000);
    });
    struct Case {
        std::string path;
        conf::Settings settings;
        std::string cause;
    };
    conf::Settings capped;
    capped.max_track_bytes = 100'000;
    conf::Settings short_stall;
    short_stall.stall_seconds = 1;
    conf::Settings full_disk;
    full_disk.disk_margin_bytes = std::int64_t{1} << 60;
    for (const Case& c : std::vector<Case>{
             {"/endless.mp3", capped,
              "the body goes on past 100000 bytes, the most a track may have"},
             {"/stops.mp3", short_stall,
              "stall limit passed: no data for 1 s while reading the body"},
             {"/big.mp3", full_disk, "writing 200000 more would leave less than the"},
             {"/endless.mp3", full_disk, "writing 0 more would leave less than the"},
         }) {
        testing::TestRun test(c.settings);
        test.config.DownloadDir = test_.config.DownloadDir;
        Track track = TrackAt(c.path);
        const TrackOutcome outcome = DownloadAlone(test.run, track);
        EXPECT_EQ(outcome.Status, Status::FileTransferException) << c.path;
        ASSERT_TRUE(outcome.Cause) << c.path;
        EXPECT_THAT(outcome.Cause->Text(), HasSubstr(c.cause)) << c.path;
        EXPECT_FALSE(fs::exists(Target())) << c.path;
        EXPECT_THAT(testing::TemporaryFilesUnder(downloads_.path()), ::testing::IsEmpty());
    }
}

TEST(KuwoInProcess, AnAlbumPageBecomesTracksWithAddresses) {
    testing::FakeService kuwo;
    kuwo.Route("GET", "/api/www/album/albumInfo", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(
            R"({"code":200,"data":{"album":"Live","musicList":[{"rid":1,"name":"A","artist":"X"},
               null,{"rid":2,"name":"B","artist":"X"}]}})",
            "application/json");
    });
    kuwo.Route("GET", "/url", [](const httplib::Request& q, httplib::Response& r) {
        if (q.get_param_value("rid") == "2")
            return r.set_content(R"({"code":404,"msg":"gone"})", "application/json");
        r.set_content(R"({"code":200,"url":"http://media/1.mp3"})", "application/json");
    });
    ServiceSettings services;
    services.kuwo.web_host = kuwo.Host();
    services.kuwo.mobile_host = kuwo.Host();
    services.kuwo.wapi_host = kuwo.Host();
    testing::TestRun test({}, services);

    auto page = kuwo::Recognise("http://" + kuwo.Host() + "/album_detail/7");
    ASSERT_TRUE(page.has_value());
    auto tracks = kuwo::Resolve(test.run, *page);
    ASSERT_TRUE(tracks.has_value());
    ASSERT_EQ(tracks->size(), 2u);
    EXPECT_EQ((*tracks)[0].FileName, "X - A.mp3");
    EXPECT_EQ((*tracks)[0].SavePath, "Live");
    EXPECT_EQ((*tracks)[0].DownloadURL, "http://media/1.mp3");
    EXPECT_TRUE((*tracks)[0].Playable);
    EXPECT_FALSE((*tracks)[1].Playable);
    EXPECT_EQ(kuwo.RequestsTo("/api/www/album/albumInfo").at(0).target,
              "/api/www/album/albumInfo?albumId=7&pn=1&rn=9999");
    EXPECT_EQ(kuwo.RequestsTo("/url").at(0).Header("Origin"), "http://" + kuwo.Host());
}

}  // namespace
}  // namespace tunegrab::provider
