// NetEase addresses from the command line to files, against a loopback fake
// that reads the encrypted parameter records the program sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <filesystem>
#include <thread>

#include "support/audio.h"
#include "support/fake_kuwo.h"
#include "support/fake_netease.h"
#include "support/paths.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "utils/timestamp.h"

namespace tunegrab {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using testing::NeteaseSong;
using ::testing::Not;
namespace fs = std::filesystem;

// A stored session with one cookie that is good until 2099, so a test that starts from it needs no
// login. One import test compares the file with this text byte for byte, so the layout matters as
// well as the content.
const std::string kSession =
    R"({"cookies":[{"Name":"MUSIC_U","Value":"session-token","Expires":"2099-01-01T00:00:00Z"}]})";

// GoogleTest builds a new fixture for each test, so the working directory, both fakes and their
// request logs start empty every time. Within one test they persist: a later run sees the files of
// an earlier one and its calls are added to the same logs. Tests with several runs therefore
// remove files in between or compare with a count taken before.
class NeteaseTest : public ::testing::Test {
protected:
    // The media fake builds each body from the id and extension in the path: /m/42.mp3 answers
    // "audio of 42" wrapped as mp3. A saved file thus tells which song it came from, and a mix-up
    // of two songs shows in its content.
    void SetUp() override {
        media_.Route("GET", R"(/m/(\d+)\.(mp3|flac))",
                     [](const httplib::Request& q, httplib::Response& r) {
                         r.set_content(testing::AudioOf("audio of " + std::string(q.matches[1]),
                                                        std::string(q.matches[2])),
                                       "audio/mpeg");
                     });
        // A test that is about logging in or importing has to remove or replace this file first,
        // or the program starts with a session.
        testing::WriteText(workspace_ / "tunegrab.json", kSession);
    }

    // Builds the run without starting it, so a test can still add environment variables, input or
    // a time limit, or hand it to RunInTerminal. The workspace is the working directory, which is
    // why tunegrab.json, tunegrab.log and downloads are looked for there.
    testing::ProgramRun Prepared(std::vector<std::string> arguments) {
        testing::ProgramRun run;
        run.arguments = std::move(arguments);
        run.working_directory = workspace_.path();
        run.environment = netease_.Environment();
        return run;
    }
    // The short way for runs that need nothing beyond arguments. It has no terminal, so a run that
    // needs a login ends with an error instead of a prompt.
    testing::ProgramResult Run(std::vector<std::string> arguments) {
        return testing::RunProgram(testing::ProgramPath(), Prepared(std::move(arguments)));
    }
    // The page is appended as it stands and must begin with a slash.
    std::string Address(const std::string& page) { return "https://" + netease_.Host() + page; }
    // Song addresses on the media fake, reached as another host ("localhost").
    std::string MediaUrl(std::int64_t id, const std::string& type = "mp3") {
        return "http://localhost:" + media_.Host().substr(10) + "/m/" + std::to_string(id) + "." +
               type;
    }
    // Sets the standard address call's answer in advance, with one entry per id. The code goes
    // into each entry while the answer as a whole stays 200, so a refusal of single songs can be
    // told from a failed call. An empty list gives an empty data array.
    void AnswerUrls(const std::vector<std::int64_t>& ids, int code = 200) {
        json data = json::array();
        for (const std::int64_t id : ids) {
            data.push_back({{"id", id}, {"code", code}, {"url", MediaUrl(id)}});
        }
        // This replaces the answer set before, so a test may call AnswerUrls again between two
        // runs to offer other songs.
        netease_.SetAnswer("/weapi/song/enhance/player/url",
                           json{{"code", 200}, {"data", data}}.dump());
    }
    // The path is relative to downloads. TextOf gives back the text that AudioOf wrapped, so a
    // test compares with "audio of 42" and need not know the bytes around it.
    std::string Saved(const fs::path& relative) {
        return testing::TextOf(testing::ReadText(workspace_ / "downloads" / relative));
    }

    testing::TempDir workspace_;
    // The log of calls is not cleared between the runs of a test, so a count includes what earlier
    // runs sent.
    testing::FakeNetease netease_;
    testing::FakeService media_;
};

// An album of 20 ends up as 20 tagged files with the album's cover in each,
// the cover fetched once.
TEST_F(NeteaseTest, AnAlbumBecomesTaggedFilesWithOneCover) {
    // This route goes to the same fake as the audio, so its log can tell how often the cover was
    // fetched.
    media_.Route("GET", "/cover.jpg", [](const httplib::Request&, httplib::Response& r) {
        // The length is given because the text is raw bytes: four that open a JPEG file and ten of
        // " the cover" make 14. The space after \xE0 also ends the hex escape.
        r.set_content(std::string("\xFF\xD8\xFF\xE0 the cover", 14), "image/jpeg");
    });
    json songs = json::array();
    // The same 20 songs are kept in three shapes: by id for the detail call, as an array for the
    // album page, and as bare ids for the address call.
    std::map<std::int64_t, json> by_id;
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 20; ++i) {
        json song = NeteaseSong(i, "Song " + std::to_string(i), {"One", "Two"});
        // All songs name the same cover address, which is what makes a single fetch possible.
        song["al"] = {{"id", 3}, {"name", "The Album"}, {"picUrl", media_.Url("/cover.jpg")}};
        song["no"] = i;
        // The value is in milliseconds: divided by 1000 it is 1377475200 seconds, midnight UTC of
        // that day. The year 2013 expected in the tag below comes from it.
        song["publishTime"] = 1377475200000;  // 2013-08-26
        song["dt"] = 2000;
        songs.push_back(song);
        by_id[i] = song;
        ids.push_back(i);
    }
    netease_.SetSongs(by_id);
    netease_.SetAnswer(
        "/weapi/v1/album/9",
        json{{"code", 200}, {"album", {{"name", "The Album"}}}, {"songs", songs}}.dump());
    AnswerUrls(ids);
    const auto result = Run({"-n", "8", Address("/album?id=9")});
    // The report's first number is the tracks found, the second those saved and the last those
    // skipped; the third is 0 throughout these tests. Standard output is compared whole, so an
    // extra line there fails the test too. Standard error is printed on failure because the
    // reasons are logged there.
    EXPECT_EQ(result.standard_output, testing::DownloadReport(20, 20, 0, 0))
        << result.standard_error;
    // One request for 20 files shows that the tracks share the fetched cover, even when they are
    // worked on in the same run.
    EXPECT_EQ(media_.RequestsTo("/cover.jpg").size(), 1u);
    for (int i = 1; i <= 20; ++i) {
        // The folder is the album's name, and the file name is the artists joined by a space, then
        // " - " and the title: the seventh is "One Two - Song 7.mp3".
        const fs::path file =
            workspace_ / "downloads/The Album" / ("One Two - Song " + std::to_string(i) + ".mp3");
        TagLib::MPEG::File tagged(file.c_str());
        // The lines below read through this pointer, so a null has to end the test here. The frame
        // map belongs to the tag, which lives as long as the opened file.
        ASSERT_NE(tagged.ID3v2Tag(), nullptr) << file;
        const auto& frames = tagged.ID3v2Tag()->frameListMap();
        EXPECT_EQ(tagged.ID3v2Tag()->title().to8Bit(true), "Song " + std::to_string(i));
        EXPECT_EQ(tagged.ID3v2Tag()->album().to8Bit(true), "The Album");
        EXPECT_EQ(tagged.ID3v2Tag()->track(), static_cast<unsigned>(i));
        EXPECT_EQ(tagged.ID3v2Tag()->year(), 2013u);
        // APIC is the ID3v2 picture frame. Its presence is asserted before the map is indexed, and
        // the count after it rules out a cover embedded twice.
        ASSERT_TRUE(frames.contains("APIC")) << file;
        EXPECT_EQ(frames["APIC"].size(), 1u);
        // TPE1 is the artist frame. Both artists stand in it as one string, joined as in the file
        // name.
        EXPECT_EQ(frames["TPE1"].front()->toString().to8Bit(true), "One Two");
    }
}

// A song's lyrics go beside it and into its tags; -lyrics=false asks for
// none. A song without lyrics is no failure.
TEST_F(NeteaseTest, LyricsBesideTheSongAndInIt) {
    netease_.SetSongs({{42, NeteaseSong(42, "Song", {"A"})}});
    AnswerUrls({42});
    netease_.SetAnswer(
        "/weapi/song/lyric",
        json{{"code", 200}, {"lrc", {{"version", 3}, {"lyric", "[00:01.00]la la"}}}}.dump());
    // The web player's form of the address, with the page behind "#". Other tests use "/song?id="
    // without it, and both lead to the same song.
    const auto result = Run({Address("/#/song?id=42")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0)) << result.standard_error;
    // The .lrc holds the lyric text exactly as answered, with its time stamps.
    EXPECT_EQ(testing::ReadText(workspace_ / "downloads/A - Song.lrc"), "[00:01.00]la la");
    const std::string saved = testing::ReadText(workspace_ / "downloads/A - Song.mp3");
    // USLT is the ID3v2 frame for plain lyrics. Its name is looked for in the raw bytes of the
    // file, which is enough to show the frame was written.
    EXPECT_NE(saved.find("USLT"), std::string::npos);
    const auto asked = netease_.CallsTo("/weapi/song/lyric");
    // Asserted, as the next line indexes the first call.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].params["id"], 42);

    // Left in place, the song would be found on disk and skipped, and the .lrc of the first run
    // would still be there to fail the check below.
    fs::remove_all(workspace_ / "downloads");
    const auto without = Run({"-lyrics=false", Address("/#/song?id=42")});
    EXPECT_EQ(without.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_FALSE(fs::exists(workspace_ / "downloads/A - Song.lrc"));
    // The one call is that of the first run, so the second sent none.
    EXPECT_EQ(netease_.CallsTo("/weapi/song/lyric").size(), 1u);
}

// A cover is an extra: a host that trickles it, a byte every half second,
// never holds the track past the side-call deadline.
TEST_F(NeteaseTest, ASlowCoverNeverHoldsTheTrack) {
    media_.Route("GET", "/slow-cover.jpg", [](const httplib::Request&, httplib::Response& r) {
        // The length of 200 is announced up front, and the provider is then called again until
        // that much is sent. The client sees a healthy answer that simply takes long, not an error
        // it could give up on at once.
        r.set_content_provider(200, "image/jpeg",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   // Each call waits and then sends a single byte, so data keeps
                                   // coming and a timeout that restarts with every read would not
                                   // end the fetch.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                   return sink.write(offset == 0 ? "\xFF" : "x", 1);
                               });
    });
    json song = NeteaseSong(42, "Song", {"A"});
    song["al"] = {{"id", 3}, {"name", "Al"}, {"picUrl", media_.Url("/slow-cover.jpg")}};
    netease_.SetSongs({{42, song}});
    AnswerUrls({42});
    auto run = Prepared({Address("/#/song?id=42")});
    // With a deadline of one second about two of the cover's 200 bytes can arrive. The limit of 40
    // s on the run is generous for a slow machine, yet well below what the whole cover would take,
    // so waiting for it shows as a time-out.
    run.environment["TUNEGRAB_SIDE_CALL_SECONDS"] = "1";
    // 200 bytes at two a second would take 100 s.
    run.time_limit = std::chrono::seconds(40);
    const auto result = testing::RunProgram(testing::ProgramPath(), run);
    EXPECT_FALSE(result.timed_out);
    // The track counts as saved: giving up on the cover is not a failure.
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0)) << result.standard_error;
    TagLib::MPEG::File file((workspace_ / "downloads/A - Song.mp3").c_str());
    // A file without any tag would lack a picture too, so the tag's presence is checked first.
    // Otherwise the next check could pass for the wrong reason.
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_FALSE(file.ID3v2Tag()->frameListMap().contains("APIC"));
}

// A lyric far beyond any song's never swells the track or its .lrc: one
// over 1 MiB is left out with a warning, an answer over 3 MiB is not read.
TEST_F(NeteaseTest, OversizeLyricsAreLeftOut) {
    netease_.SetSongs({{42, NeteaseSong(42, "Song", {"A"})}});
    AnswerUrls({42});
    // The two sizes meet the two limits. 3 << 19 is 1572864 bytes, 1.5 MiB: the answer is read but
    // the lyric is over 1 MiB. 4 << 20 is 4194304 bytes, 4 MiB: the answer itself is over 3 MiB.
    for (const std::size_t size : {std::size_t{3} << 19, std::size_t{4} << 20}) {
        SCOPED_TRACE(size);
        // Each size needs a fresh download, since a song already on disk would be skipped.
        fs::remove_all(workspace_ / "downloads");
        netease_.SetAnswer(
            "/weapi/song/lyric",
            json{{"code", 200}, {"lrc", {{"version", 3}, {"lyric", std::string(size, 'l')}}}}
                .dump());
        const auto result = Run({Address("/#/song?id=42")});
        EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0))
            << result.standard_error;
        EXPECT_FALSE(fs::exists(workspace_ / "downloads/A - Song.lrc"));
        // 64 << 10 is 65536 bytes, far below the smaller of the two lyrics, so a lyric written
        // into the tags would push the file over it.
        EXPECT_LT(fs::file_size(workspace_ / "downloads/A - Song.mp3"), 64u << 10);
        // 1 << 21 is 2 MiB and lies between the two sizes, so the warning that names the limit is
        // expected for the 1.5 MiB lyric alone.
        if (size < (std::size_t{1} << 21)) {
            EXPECT_THAT(result.standard_error,
                        HasSubstr("more than the 1048576 taken, are left out"));
        }
    }
}

// Follows one song through its calls and checks what each of them carries: the parameters and
// cookie on NetEase's side, and the absence of the cookie on the media host.
TEST_F(NeteaseTest, SongDownloadsAndTheSessionStaysWithItsSite) {
    // The blanks around the artist names are there on purpose: the file below is "A B - Song.mp3",
    // with one space between the names and none left over from them.
    netease_.SetSongs({{42, NeteaseSong(42, "Song", {"A ", " B"})}});
    AnswerUrls({42});
    const auto result = Run({Address("/#/song?id=42")});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("A B - Song.mp3"), "audio of 42");

    const auto details = netease_.CallsTo("/weapi/v3/song/detail");
    ASSERT_EQ(details.size(), 1u);
    // The value of "c" is a string that itself holds JSON, not an array. Comparing the whole
    // object also catches a parameter too many.
    EXPECT_EQ(details[0].params, json({{"c", R"([{"id":42}])"}}));
    EXPECT_THAT(details[0].cookies, HasSubstr("MUSIC_U=session-token"));
    const auto urls = netease_.CallsTo("/weapi/song/enhance/player/url");
    ASSERT_EQ(urls.size(), 1u);
    // The ids travel as the string "[42]" while br is a number; the comparison tells the two types
    // apart.
    EXPECT_EQ(urls[0].params, json({{"ids", "[42]"}, {"br", 128000}}));
    // The media host is another site: the session cookie never goes there.
    ASSERT_EQ(media_.Requests().size(), 1u);
    // An absent header reads as empty here. The media address uses the name localhost, so to the
    // program it is a different host from NetEase's even though both fakes are on the same
    // machine.
    EXPECT_EQ(media_.Requests()[0].Header("Cookie"), "");
    // The origin of the NetEase site does go to the media host, unlike the cookie.
    EXPECT_EQ(media_.Requests()[0].Header("Origin"), "https://" + netease_.Host());
}

// Addresses of two services in one run: each service's requests carry its
// own headers, and the NetEase session reaches NetEase though another
// service asked first.
TEST_F(NeteaseTest, AnotherServiceFirstInTheSameRun) {
    // Local to this test, as no other needs a second service.
    testing::FakeKuwo kuwo;
    kuwo.SetSong({5, "Kuwo Song", "Singer", "kuwo audio"});
    netease_.SetSongs({{42, NeteaseSong(42, "Song", {"A"})}});
    AnswerUrls({42});
    // The order of the two addresses is the point: whatever the first service sets up for its
    // requests must not be left in place for the second.
    auto run = Prepared({"http://" + kuwo.Host() + "/play_detail/5", Address("/#/song?id=42")});
    // Prepared fills in NetEase's environment alone, so the settings that lead to the Kuwo fake
    // are added here. Without them the run would not know its host.
    for (const auto& [name, value] : kuwo.Environment()) run.environment[name] = value;
    const auto result = testing::RunProgram(testing::ProgramPath(), run);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    // Just the end of the output is compared here, so text before the final report does not
    // matter. The report counts the tracks of both addresses together.
    EXPECT_THAT(result.standard_output, ::testing::EndsWith(testing::DownloadReport(2, 2, 0, 0)));
    EXPECT_EQ(Saved("A - Song.mp3"), "audio of 42");

    const auto details = netease_.CallsTo("/weapi/v3/song/detail");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_THAT(details[0].cookies, HasSubstr("MUSIC_U=session-token"));
    // The Kuwo song has its audio from its own fake, so the one request here is NetEase's song.
    ASSERT_EQ(media_.Requests().size(), 1u);
    EXPECT_EQ(media_.Requests()[0].Header("Origin"), "https://" + netease_.Host());
    const auto kuwo_song = kuwo.service().RequestsTo("/api/www/music/musicInfo");
    ASSERT_FALSE(kuwo_song.empty());
    EXPECT_EQ(kuwo_song[0].Header("Origin"), "http://" + kuwo.Host());
    // The reverse direction: Kuwo's requests, though made in a run that has a NetEase session,
    // carry none of it.
    EXPECT_EQ(kuwo_song[0].Header("Cookie").find("MUSIC_U"), std::string::npos);
}

TEST_F(NeteaseTest, ArtistAndAlbumPages) {
    netease_.SetSongs({{1, NeteaseSong(1, "One", {"Art"})}, {2, NeteaseSong(2, "Two", {"Art"})}});
    // The addresses are answered in the order 1, 2 while the page below lists 2 first. The check
    // of the saved content shows that a song gets its own audio.
    AnswerUrls({1, 2});
    netease_.SetAnswer(
        "/weapi/v1/artist/77",
        R"({"code":200,"artist":{"id":77,"name":"Art/ist"},"hotSongs":[{"id":2},{"id":1}]})");
    EXPECT_EQ(Run({"-n", "2", Address("/artist?id=77")}).standard_output,
              testing::DownloadReport(2, 2, 0, 0));
    EXPECT_EQ(Saved("Artist/Art - One.mp3"), "audio of 1");
    // The artist's id is in the path of the call, so its parameters are an empty object. Using
    // at(0) turns a missing call into an exception rather than a read past the end.
    EXPECT_EQ(netease_.CallsTo("/weapi/v1/artist/77").at(0).params, json::object());
    // The ids are asked for in the order the page lists them, 2 before 1.
    EXPECT_EQ(netease_.CallsTo("/weapi/v3/song/detail").at(0).params,
              json({{"c", R"([{"id":2},{"id":1}])"}}));

    // An album named ".." would, as a folder, lead out of downloads. The file is expected directly
    // in downloads, with no folder made for the album.
    netease_.SetAnswer("/weapi/v1/album/9", json{{"code", 200},
                                                 {"album", {{"name", ".."}}},
                                                 {"songs", {NeteaseSong(1, "One", {"Art"})}}}
                                                .dump());
    // Song 1 is already under "Artist" from the first run, but the album puts it in another place,
    // so it is downloaded again and counts as saved.
    EXPECT_EQ(Run({Address("/album?id=9")}).standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("Art - One.mp3"), "audio of 1");
    EXPECT_EQ(netease_.CallsTo("/weapi/v1/album/9").at(0).params, json::object());
}

TEST_F(NeteaseTest, LargePlaylistGoesInBatchesOfAThousand) {
    std::map<std::int64_t, json> songs;
    json track_ids = json::array();
    std::vector<std::int64_t> ids;
    // The ids run from 1 to 2500 without gaps, so the first id of each batch can be worked out
    // below.
    for (std::int64_t id = 1; id <= 2500; ++id) {
        songs[id] = NeteaseSong(id, "S" + std::to_string(id), {"P"});
        track_ids.push_back({{"id", id}});
        ids.push_back(id);
    }
    netease_.SetSongs(songs);
    // The entries do have addresses, so it is their code that makes the program pass them over. No
    // audio is fetched, which keeps a run of 2500 tracks short.
    AnswerUrls(ids, 404);  // not offered: every track is then skipped
    netease_.SetAnswer(
        "/weapi/v3/playlist/detail",
        json{{"code", 200}, {"playlist", {{"id", 5}, {"name", "Big"}, {"trackIds", track_ids}}}}
            .dump());
    const auto result = Run({"-n", "16", Address("/playlist?id=5")});
    // All 2500 are in the last number, skipped, and none is saved. The log is cut to 2000
    // characters, since 2500 skipped tracks could bury the failure message.
    EXPECT_EQ(result.standard_output, testing::DownloadReport(2500, 0, 0, 2500))
        << result.standard_error.substr(0, 2000);
    EXPECT_EQ(netease_.CallsTo("/weapi/v3/playlist/detail").at(0).params, json({{"id", 5}}));

    const auto details = netease_.CallsTo("/weapi/v3/song/detail");
    const auto urls = netease_.CallsTo("/weapi/song/enhance/player/url");
    // 2500 songs make two full batches and one of 500, for the details and for the addresses
    // alike.
    ASSERT_EQ(details.size(), 3u);
    ASSERT_EQ(urls.size(), 3u);
    const std::vector<std::size_t> sizes = {1000, 1000, 500};
    std::int64_t next = 1;
    for (std::size_t batch = 0; batch < 3; ++batch) {
        // The parameter is JSON text inside a string, so it is parsed a second time to count the
        // ids in it.
        const json asked = json::parse(details[batch].params["c"].get<std::string>());
        ASSERT_EQ(asked.size(), sizes[batch]);
        // The batches start at 1, 1001 and 2001, which shows that no song is dropped or repeated
        // at a boundary and that the calls keep the playlist's order.
        EXPECT_EQ(asked.front()["id"], next);
        EXPECT_EQ(json::parse(urls[batch].params["ids"].get<std::string>()).size(), sizes[batch]);
        next += static_cast<std::int64_t>(sizes[batch]);
    }
}

// An empty artist, album or playlist is fatal and names the kind of page, while a song the service
// does not know ends with a warning and exit status 0.
TEST_F(NeteaseTest, EmptyPagesAndUnknownSongs) {
    netease_.SetAnswer("/weapi/v1/artist/1", R"({"code":200,"artist":{"name":"A"},"hotSongs":[]})");
    netease_.SetAnswer("/weapi/v1/album/1", R"({"code":200,"album":{"name":"A"},"songs":[]})");
    netease_.SetAnswer("/weapi/v3/playlist/detail",
                       R"({"code":200,"playlist":{"name":"P","trackIds":[]}})");
    EXPECT_THAT(Run({Address("/artist?id=1")}).standard_error,
                HasSubstr("[FATAL] ArtistRequest: empty artist data"));
    EXPECT_THAT(Run({Address("/album?id=1")}).standard_error,
                HasSubstr("[FATAL] AlbumRequest: empty album data"));
    EXPECT_THAT(Run({Address("/playlist?id=1")}).standard_error,
                HasSubstr("[FATAL] PlaylistRequest: empty playlist data"));

    // This fixes the detail call's answer itself instead of offering songs, so it stays the same
    // for whatever id is asked.
    netease_.SetAnswer("/weapi/v3/song/detail", R"({"code":200,"songs":[]})");
    AnswerUrls({});
    const auto unknown = Run({Address("/song?id=404")});
    EXPECT_EQ(unknown.exit_status, 0);
    EXPECT_EQ(unknown.standard_output, "");
    EXPECT_THAT(unknown.standard_error, HasSubstr("[WARN] no tracks found for this address"));
    // The address call is still sent with an empty list, which is why AnswerUrls had to set an
    // answer for it.
    EXPECT_EQ(netease_.CallsTo("/weapi/song/enhance/player/url").at(0).params["ids"], "[]");

    // A code other than 200 is an error even though the call itself succeeded. The message joins
    // the code and the service's text: -460 and "cheating" become "-460: cheating".
    netease_.SetAnswer("/weapi/v3/song/detail", R"({"code":-460,"msg":"cheating"})");
    EXPECT_THAT(Run({Address("/song?id=1")}).standard_error,
                HasSubstr("[FATAL] SongRequest: GetSong api status error: -460: cheating"));
}

// The session lasts as its cookie says, Max-Age (counted from the login)
// winning over Expires, and the next run needs no login.
TEST_F(NeteaseTest, LoginOnTheTerminalStoresTheSession) {
    if (!testing::PseudoTerminalAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here (is /dev/pts mounted?)";
    }
    struct Case {
        std::string attributes;  // of the MUSIC_U cookie
        // Seconds from the login to the stored expiry; 0: the Expires date.
        std::int64_t lasts;
    };
    constexpr std::int64_t kDate2100 = 4'102'444'800;
    for (const Case& c : std::vector<Case>{
             {"Expires=Fri, 01 Jan 2100 00:00:00 GMT", 0},
             {"Max-Age=86400", 86400},
             {"Max-Age=86400; Expires=Fri, 01 Jan 2100 00:00:00 GMT", 86400},
         }) {
        SCOPED_TRACE(c.attributes);
        fs::remove(workspace_ / "tunegrab.json");
        const std::size_t logins = netease_.CallsTo("/weapi/login/cellphone").size();
        netease_.SetAnswer("/weapi/login/cellphone", R"({"code":200,"loginType":1})",
                           {"MUSIC_U=fresh; " + c.attributes + "; Path=/; HttpOnly",
                            "__csrf=c1; Path=/", "MUSIC_SNS=; Max-Age=0; Path=/"});
        netease_.SetSongs({{42, NeteaseSong(42, "Song", {"A"})}});
        AnswerUrls({42});
        fs::remove_all(workspace_ / "downloads");

        const auto before = std::chrono::system_clock::now();
        const auto first = testing::RunInTerminal(
            testing::ProgramPath(), Prepared({"-login", "phone", Address("/song?id=42")}),
            {{"Enter Phone Number: ", " 13800138000 \n"}, {"Enter Password: ", "s3cret!\n"}});
        const auto after = std::chrono::system_clock::now();
        EXPECT_EQ(first.exit_status, 0) << first.standard_output;
        EXPECT_THAT(first.standard_output, HasSubstr("[INFO] Unauthorized, please login"));
        EXPECT_THAT(first.standard_output, HasSubstr("[INFO] Login successful"));
        EXPECT_THAT(first.standard_output, HasSubstr("13800138000"));  // the phone is echoed
        EXPECT_THAT(first.standard_output, Not(HasSubstr("s3cret")));  // the password is not

        const auto login = netease_.CallsTo("/weapi/login/cellphone");
        ASSERT_EQ(login.size(), logins + 1);
        EXPECT_EQ(
            login.back().params_text,
            R"({"phone":"13800138000","password":"ca6c5d8960b5f761e1676d26b282889c","rememberLogin":true})");

        const std::string stored = testing::ReadText(workspace_ / "tunegrab.json");
        EXPECT_EQ(testing::PermissionBits(workspace_ / "tunegrab.json"), 0600u);
        const json saved = json::parse(stored);
        // The cookie that the answer deleted is not kept.
        ASSERT_EQ(saved["cookies"].size(), 2u);
        EXPECT_EQ(saved["cookies"][0]["Name"], "MUSIC_U");
        EXPECT_EQ(saved["cookies"][0]["Value"], "fresh");
        auto expires = utils::ParseRFC3339(saved["cookies"][0]["Expires"].get<std::string>());
        ASSERT_TRUE(expires.has_value()) << stored;
        if (c.lasts == 0) {
            EXPECT_EQ(expires->unix_seconds, kDate2100);
        } else {
            EXPECT_GE(expires->unix_seconds,
                      std::chrono::system_clock::to_time_t(before) + c.lasts);
            EXPECT_LE(expires->unix_seconds,
                      std::chrono::system_clock::to_time_t(after) + c.lasts + 1);
        }
        EXPECT_EQ(saved["cookies"][1]["Name"], "__csrf");
        EXPECT_THAT(stored, Not(HasSubstr("s3cret")));

        // The stored session is enough for the next run.
        fs::remove_all(workspace_ / "downloads");
        const auto second = Run({Address("/song?id=42")});
        EXPECT_EQ(second.exit_status, 0);
        EXPECT_EQ(second.standard_output, testing::DownloadReport(1, 1, 0, 0));
        // No login is asked for; a session of a day is said to expire soon.
        EXPECT_THAT(second.standard_error, Not(HasSubstr("Unauthorized, please login")));
        EXPECT_EQ(second.standard_error.find("NetEase session expires in") != std::string::npos,
                  c.lasts != 0)
            << second.standard_error;
        EXPECT_EQ(netease_.CallsTo("/weapi/login/cellphone").size(), logins + 1);
    }
}

// Asking nobody would send an empty phone number: without a terminal and
// without a session nothing is sent at all, and the message says what to do.
TEST_F(NeteaseTest, WithoutATerminalOrASessionNothingIsSent) {
    fs::remove(workspace_ / "tunegrab.json");
    auto run = Prepared({"-login", "phone", Address("/song?id=42")});
    run.standard_input = "13800138000\n";
    const auto result = testing::RunProgram(testing::ProgramPath(), run);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_THAT(result.standard_error,
                HasSubstr("[FATAL] Login failed: there is no terminal to ask for a phone number "
                          "on; log in with a browser and import its session: -cookies FILE"));
    EXPECT_THAT(result.standard_error, HasSubstr("TUNEGRAB_NETEASE_COOKIE"));
    EXPECT_THAT(result.standard_error, Not(HasSubstr("Enter Phone Number")));
    EXPECT_TRUE(netease_.Calls().empty());

    // A QR login asked for has no phone number to speak of.
    const auto qr = Run({"-login", "QR", Address("/song?id=42")});
    EXPECT_EQ(qr.exit_status, 1);
    EXPECT_THAT(qr.standard_error,
                HasSubstr("[FATAL] Login failed: there is no terminal to show a QR code on; "));
    EXPECT_THAT(qr.standard_error, Not(HasSubstr("phone")));
    EXPECT_TRUE(netease_.Calls().empty());
}

// Without a session, the pages are asked as a visitor: a free song comes,
// one that NetEase keeps from visitors is left out with what to do, and
// without a terminal no login is tried.
TEST_F(NeteaseTest, WithoutASessionFreeSongsComeAsAVisitor) {
    fs::remove(workspace_ / "tunegrab.json");
    netease_.SetSongs({{42, NeteaseSong(42, "Free", {"A"})}, {43, NeteaseSong(43, "Paid", {"A"})}});
    netease_.SetAnswer(
        "/weapi/v3/playlist/detail",
        json{{"code", 200},
             {"playlist",
              {{"id", 5}, {"name", "Mixed"}, {"trackIds", {{{"id", 42}}, {{"id", 43}}}}}}}
            .dump());
    netease_.SetAnswer("/weapi/song/enhance/player/url",
                       json{{"code", 200},
                            {"data",
                             {{{"id", 42}, {"code", 200}, {"fee", 0}, {"url", MediaUrl(42)}},
                              {{"id", 43}, {"code", 404}, {"fee", 1}, {"url", nullptr}}}}}
                           .dump());
    const auto result = Run({Address("/playlist?id=5")});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, testing::DownloadReport(2, 1, 0, 1) + testing::kSeeTheLog)
        << result.standard_error;
    EXPECT_EQ(Saved("Mixed/A - Free.mp3"), "audio of 42");
    EXPECT_THAT(result.standard_error,
                HasSubstr("needs a NetEase login: -login qr or -cookies FILE"));
    EXPECT_THAT(result.standard_error, Not(HasSubstr("Unauthorized")));
    for (const auto& call : netease_.Calls()) EXPECT_THAT(call.cookies, Not(HasSubstr("MUSIC_U")));
    EXPECT_TRUE(netease_.CallsTo("/api/login/qrcode/unikey").empty());
}

// With a browser's session imported, a playlist downloads end to end and the
// session is the stored one from then on.
TEST_F(NeteaseTest, ImportedCookiesAreTheSession) {
    fs::remove(workspace_ / "tunegrab.json");
    netease_.SetSongs({{7, NeteaseSong(7, "Seven", {"P"})}, {8, NeteaseSong(8, "Eight", {"P"})}});
    AnswerUrls({7, 8});
    netease_.SetAnswer(
        "/weapi/v3/playlist/detail",
        json{{"code", 200},
             {"playlist", {{"id", 5}, {"name", "Mine"}, {"trackIds", {{{"id", 7}}, {{"id", 8}}}}}}}
            .dump());
    const std::string host = netease_.Host().substr(0, netease_.Host().find(':'));
    // Each row has seven fields with tabs between them: domain, subdomains, path, secure, expiry,
    // name, value. "#HttpOnly_" begins like a comment but marks a cookie that has to be read. The
    // second row belongs to another site and must not reach the stored session.
    testing::WriteText(workspace_ / "cookies.txt",
                       "# Netscape HTTP Cookie File\n"
                       "#HttpOnly_" +
                           host + "\tFALSE\t/\tFALSE\t4102444800\tMUSIC_U\tfrom-browser\n" +
                           ".google.com\tTRUE\t/\tFALSE\t4102444800\tSID\tnot-ours\n");
    // The file is given by a relative name, which works because the run starts in the workspace.
    const auto result = Run({"-cookies", "cookies.txt", Address("/playlist?id=5")});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, testing::DownloadReport(2, 2, 0, 0));
    EXPECT_EQ(Saved("Mine/P - Seven.mp3"), "audio of 7");
    // The imported session is used in the very run that imports it.
    EXPECT_THAT(netease_.CallsTo("/weapi/v3/playlist/detail").at(0).cookies,
                HasSubstr("MUSIC_U=from-browser"));
    const std::string stored = testing::ReadText(workspace_ / "tunegrab.json");
    EXPECT_THAT(stored, HasSubstr("from-browser"));
    // What other sites have in the browser's file is left behind.
    EXPECT_THAT(stored, Not(HasSubstr("not-ours")));
    EXPECT_EQ(testing::PermissionBits(workspace_ / "tunegrab.json"), 0600u);
    EXPECT_EQ(Run({Address("/playlist?id=5")}).exit_status, 0);  // no import needed now

    // A value pasted into the environment works the same way.
    fs::remove(workspace_ / "tunegrab.json");
    auto pasted = Prepared({Address("/playlist?id=5")});
    // The variable takes the form of a Cookie header, pairs with "; " between them, not that of a
    // cookie file.
    pasted.environment["TUNEGRAB_NETEASE_COOKIE"] = "MUSIC_U=pasted; __csrf=c";
    EXPECT_EQ(testing::RunProgram(testing::ProgramPath(), pasted).exit_status, 0);
    EXPECT_THAT(netease_.Calls().back().cookies, HasSubstr("MUSIC_U=pasted"));

    // A file that does not read stores nothing and ends the run at once.
    testing::WriteText(workspace_ / "tunegrab.json", kSession);
    testing::WriteText(workspace_ / "cookies.txt", "# a\nnot a cookie line\n");
    // Taken after the successful runs above, so that the broken import can be shown to send
    // nothing more.
    const std::size_t calls = netease_.Calls().size();
    const auto broken = Run({"-cookies", "cookies.txt", Address("/playlist?id=5")});
    EXPECT_EQ(broken.exit_status, 1);
    EXPECT_THAT(broken.standard_error,
                HasSubstr("[FATAL] Import of the sessions failed: cookies.txt: line 2: "));
    // The session that was there is left byte for byte as it was, so a failed import does not cost
    // the user a login.
    EXPECT_EQ(testing::ReadText(workspace_ / "tunegrab.json"), kSession);
    EXPECT_EQ(netease_.Calls().size(), calls);
}

// NetEase refuses phone logins of clients it does not trust: the service's
// own message, then what to do instead. Its plain refusals keep their texts.
TEST_F(NeteaseTest, RefusedPhoneLoginsSayWhatToDoInstead) {
    if (!testing::PseudoTerminalAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here (is /dev/pts mounted?)";
    }
    // The sample is the service's recorded answer, the text is its code and message as they should
    // be shown, and the flag says whether the advice to use a browser follows.
    struct Case {
        std::string sample;
        std::string said;
        bool advice;
    };
    for (const Case& c : std::vector<Case>{
             {"login_cellphone_8821_hitType.json", "8821: 需要行为验证码验证", true},
             {"login_cellphone_-462_verify.json", "-462: 请完成验证操作", true},
             {"login_cellphone_10004_risk.json", "10004: 当前登录存在安全风险，请稍后再试", true},
             {"login_cellphone_250_fail_overseas.json", "250: 当前登录失败，请稍后再试", true},
             {"login_cellphone_502_wrong_password.json", "502: 密码错误", false},
         }) {
        fs::remove(workspace_ / "tunegrab.json");
        // The fourth case's message speaks of a failed login in general, while the last says the
        // password is wrong. Advice to change the way of logging in helps with the former, and the
        // latter is for the user to retype.
        netease_.SetAnswer("/weapi/login/cellphone",
                           testing::ReadText(testing::SamplesDir() / "netease" / c.sample));
        const auto result = testing::RunInTerminal(
            testing::ProgramPath(), Prepared({"-login", "phone", Address("/song?id=42")}),
            {{"Enter Phone Number: ", "13800138000\n"}, {"Enter Password: ", "pw\n"}});
        EXPECT_EQ(result.exit_status, 1) << c.sample;
        // This hint belongs to the prompt and is expected in every case, before the answer is
        // known. It is separate from the advice checked below.
        EXPECT_THAT(result.standard_output,
                    HasSubstr("Press Enter without a number to log in with a QR code instead; a "
                              "browser's session can be imported with -cookies FILE."));
        EXPECT_THAT(
            result.standard_output,
            HasSubstr("[FATAL] Login failed: LoginRequest: Login api status error: " + c.said))
            << c.sample;
        // Comparing the two truth values checks both directions: the advice is there when the case
        // wants it and absent for the wrong password.
        EXPECT_EQ(
            result.standard_output.find("; NetEase takes no phone login from this client now: "
                                        "log in with a browser") != std::string::npos,
            c.advice)
            << result.standard_output;
        // A refused login leaves no file behind, so the next run does not take it for a session.
        EXPECT_FALSE(fs::exists(workspace_ / "tunegrab.json")) << c.sample;
    }
}

// A trial clip answers code 200 like the song: it is never saved under the
// song's name, and a later run does not take it for the song.
TEST_F(NeteaseTest, TrialClipsAreNeverSavedAsTheSong) {
    netease_.SetSongs({{666443, NeteaseSong(666443, "Song", {"A"})}});
    json answer = json::parse(testing::ReadText(testing::SamplesDir() /
                                                "netease/song_url_v1_trial_weapi_probe_2026.json"));
    // The address alone is replaced; the fields that mark the entry as a trial stay as the sample
    // has them.
    answer["data"][0]["url"] = MediaUrl(666443);  // the clip, on the media fake
    netease_.SetAnswer("/weapi/song/enhance/player/url", answer.dump());

    const auto result = Run({Address("/song?id=666443")});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    // The track counts as skipped, not as failed, and the exit status stays 0. The report is
    // followed by a line that points to the log file.
    EXPECT_EQ(result.standard_output,
              testing::DownloadReport(1, 0, 0, 1) + "\nSee more info in \"tunegrab.log\"\n");
    EXPECT_THAT(result.standard_error, HasSubstr("[WARN] Download interrupt: song unavailable\n"));
    EXPECT_THAT(result.standard_error,
                HasSubstr("[WARN] cause: only a preview is offered (VIP track)\n"));
    EXPECT_FALSE(fs::exists(workspace_ / "downloads/A - Song.mp3"));
    // The log is parsed as a single JSON value, which works because one track was skipped.
    const json logged = json::parse(testing::ReadText(workspace_ / "tunegrab.log"));
    EXPECT_EQ(logged["reason"], "song unavailable");
    EXPECT_EQ(logged["cause"], "only a preview is offered (VIP track)");
    EXPECT_EQ(logged["url"], "");  // the clip's address is not the song's
    // The clip is recognised from the answer, so its audio is not even requested.
    EXPECT_TRUE(media_.RequestsTo("/m/666443.mp3").empty());

    // Asked for, the clip is saved under a name that says what it is.
    const auto preview = Run({"-preview", Address("/song?id=666443")});
    EXPECT_EQ(preview.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("A - Song (preview).mp3"), "audio of 666443");
    EXPECT_FALSE(fs::exists(workspace_ / "downloads/A - Song.mp3"));
}

// Above the standard quality the levelled call is asked level by level down
// while entries come without an address, and the standard call takes what is
// left; each file takes the extension of its type.
TEST_F(NeteaseTest, QualityLevelsFallBackOneByOne) {
    netease_.SetSongs({{1, NeteaseSong(1, "One", {"P"})},
                       {2, NeteaseSong(2, "Two", {"P"})},
                       {3, NeteaseSong(3, "Three", {"P"})}});
    netease_.SetAnswer("/weapi/v1/album/9",
                       json{{"code", 200},
                            {"album", {{"name", "Levels"}}},
                            {"songs",
                             {NeteaseSong(1, "One", {"P"}), NeteaseSong(2, "Two", {"P"}),
                              NeteaseSong(3, "Three", {"P"})}}}
                           .dump());
    // The entry shape of a real levelled answer, on the media fake.
    const json real = json::parse(testing::ReadText(
        testing::SamplesDir() / "netease/song_url_v1_full_exhigh_2023.json"))["data"][0];
    // Copies the recorded entry and changes three fields, so the rest keeps its real shape. A song
    // that is not offered has null for its address, not an empty string. The type "FLAC" is in
    // capitals while the saved file ends in ".flac".
    const auto entry = [&](std::int64_t id, bool offered, const std::string& type) {
        json made = real;
        made["id"] = id;
        made["url"] = offered ? json(MediaUrl(id, type == "FLAC" ? "flac" : "mp3")) : json(nullptr);
        made["type"] = type;
        return made;
    };
    // One answer for each call in turn. At lossless song 1 has an address, at exhigh song 2 has
    // one, and at higher song 3 still has none, so it is left for the standard call.
    netease_.SetAnswers(
        "/weapi/song/enhance/player/url/v1",
        {json{{"code", 200},
              {"data", {entry(1, true, "FLAC"), entry(2, false, ""), entry(3, false, "")}}}
             .dump(),
         json{{"code", 200}, {"data", {entry(2, true, "mp3"), entry(3, false, "")}}}.dump(),
         json{{"code", 200}, {"data", {entry(3, false, "")}}}.dump()});
    AnswerUrls({3});

    const auto result = Run({"-quality", "lossless", Address("/album?id=9")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(3, 3, 0, 0)) << result.standard_error;
    // Song 1 was answered as FLAC and the others as mp3, so one album has files of both kinds.
    EXPECT_EQ(Saved("Levels/P - One.flac"), "audio of 1");
    EXPECT_EQ(Saved("Levels/P - Two.mp3"), "audio of 2");
    EXPECT_EQ(Saved("Levels/P - Three.mp3"), "audio of 3");
    const auto levelled = netease_.CallsTo("/weapi/song/enhance/player/url/v1");
    ASSERT_EQ(levelled.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> asked = {
        {"lossless", "[1,2,3]"}, {"exhigh", "[2,3]"}, {"higher", "[3]"}};
    // Each call asks for just the songs still without an address: 1, 2 and 3, then 2 and 3, then
    // 3. Asking again for a song that has one could replace it by a lower level.
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(levelled[i].params["level"], asked[i].first);
        EXPECT_EQ(levelled[i].params["ids"], asked[i].second);
        EXPECT_EQ(levelled[i].params["encodeType"], "flac");
    }
    ASSERT_EQ(netease_.CallsTo("/weapi/song/enhance/player/url").size(), 1u);
    EXPECT_EQ(netease_.CallsTo("/weapi/song/enhance/player/url")[0].params["ids"], "[3]");

    // The standard quality asks the standard call alone, as it always did;
    // a quality not on the list is refused before anything is sent.
    fs::remove_all(workspace_ / "downloads");
    // The standard call now has to offer all three, since without -quality no levelled call comes
    // before it.
    AnswerUrls({1, 2, 3});
    EXPECT_EQ(Run({Address("/album?id=9")}).standard_output, testing::DownloadReport(3, 3, 0, 0));
    // The three calls are those of the first run, so this run added none.
    EXPECT_EQ(netease_.CallsTo("/weapi/song/enhance/player/url/v1").size(), 3u);
    const std::size_t calls = netease_.Calls().size();
    const auto refused = Run({"-quality", "best", Address("/album?id=9")});
    // A wrong command line ends with status 2, where a run that fails at its work ends with 1.
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_THAT(
        refused.ErrorLines().front(),
        "invalid value \"best\" for flag -quality: standard, higher, exhigh, lossless or hires");
    EXPECT_EQ(netease_.Calls().size(), calls);
}

// -quality hires asks NetEase's hi-res level first; a free song that the
// address call gives no address at a level gets it from the download call
// (no capture of its answer: built from the notes' fields).
TEST_F(NeteaseTest, FreeSongsReachHigherLevelsThroughTheDownloadCall) {
    netease_.SetSongs({{1, NeteaseSong(1, "One", {"P"})}});
    // The entry succeeds with code 200 and yet has null for its address. The fee of 0 marks it as
    // free, which is what leads to the download call.
    netease_.SetAnswer(
        "/weapi/song/enhance/player/url/v1",
        json{{"code", 200}, {"data", {{{"id", 1}, {"url", nullptr}, {"code", 200}, {"fee", 0}}}}}
            .dump());
    // Here data is a single object, while the address call above answers with an array of entries.
    netease_.SetAnswer("/weapi/song/enhance/download/url/v1", json{{"code", 200},
                                                                   {"data",
                                                                    {{"id", 1},
                                                                     {"url", MediaUrl(1, "flac")},
                                                                     {"code", 200},
                                                                     {"type", "flac"},
                                                                     {"level", "hires"},
                                                                     {"fee", 0}}}}
                                                                  .dump());
    const auto result = Run({"-quality", "hires", Address("/song?id=1")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0)) << result.standard_error;
    EXPECT_EQ(Saved("P - One.flac"), "audio of 1");
    const auto levelled = netease_.CallsTo("/weapi/song/enhance/player/url/v1");
    ASSERT_FALSE(levelled.empty());
    // The first level asked is the one the flag names. The download call for the same level
    // follows before any lower one is needed.
    EXPECT_EQ(levelled[0].params["level"], "hires");
    const auto downloads = netease_.CallsTo("/weapi/song/enhance/download/url/v1");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].params["id"], 1);
    EXPECT_EQ(downloads[0].params["level"], "hires");
    EXPECT_EQ(downloads[0].params["immerseType"], "c51");
    // The song had its address by then, so the standard call had nothing left to do.
    EXPECT_TRUE(netease_.CallsTo("/weapi/song/enhance/player/url").empty());
}

// -check asks NetEase's address calls for the known song at the best
// level, the standard call too though the levelled one answered, and tells
// the one that is gone; the check fails where a step has no route that
// answers.
TEST_F(NeteaseTest, TheCheckTriesEveryAddressCall) {
    netease_.SetSongs({{1, NeteaseSong(1, "One", {"P"})}});
    AnswerUrls({1});
    netease_.SetAnswer(
        "/weapi/song/enhance/player/url/v1",
        json{{"code", 200}, {"data", {{{"id", 1}, {"code", 200}, {"url", MediaUrl(1)}}}}}.dump());
    testing::ProgramRun run = Prepared({"-check", "netease"});
    run.environment["TUNEGRAB_NETEASE_CHECK_SONG"] = "1";
    const auto healthy = testing::RunProgram(testing::ProgramPath(), run);
    EXPECT_EQ(healthy.exit_status, 0) << healthy.standard_output << healthy.standard_error;
    for (const std::string row :
         {"SongURLRequest: GetLevelledSongURL", "url/v1", "SongURLRequest: GetSongURL",
          "player/url", "song page 1", "TrackRequest: first bytes"}) {
        EXPECT_THAT(healthy.standard_output, HasSubstr(row));
    }
    EXPECT_EQ(netease_.CallsTo("/weapi/song/enhance/player/url/v1")[0].params["level"], "hires");
    EXPECT_FALSE(fs::exists(workspace_ / "downloads"));

    // A row tells whether NetEase takes the stored session; it counts for
    // nothing in the status, as a visitor's run is a run too.
    struct Session {
        std::string answer;  // of the account call; empty: no session stored
        std::string row;
    };
    for (const Session& c : std::vector<Session>{
             {R"({"code":200,"account":{"id":5},"profile":{"userId":5,"nickname":"Nick"}})",
              "valid       "},
             {R"({"code":200,"account":null,"profile":null})", "expired     "},
             {R"({"code":301,"msg":"需要登录"})", "expired     "},
             {"", "none        "},
         }) {
        SCOPED_TRACE(c.answer);
        if (c.answer.empty()) fs::remove(workspace_ / "tunegrab.json");
        netease_.SetAnswer("/weapi/w/nuser/account/get", c.answer.empty() ? "{}" : c.answer);
        const auto checked = testing::RunProgram(testing::ProgramPath(), run);
        EXPECT_EQ(checked.exit_status, 0) << checked.standard_output;
        EXPECT_THAT(checked.standard_output,
                    ::testing::ContainsRegex("NetEase +session +- +" + c.row));
        if (c.answer.find("Nick") != std::string::npos) {
            EXPECT_THAT(checked.standard_output, HasSubstr("account Nick (5)"));
        }
    }
    testing::WriteText(workspace_ / "tunegrab.json", kSession);

    // An answer that is no JSON: the standard call is gone.
    netease_.SetAnswer("/weapi/song/enhance/player/url", "<html>moved</html>");
    const auto broken = testing::RunProgram(testing::ProgramPath(), run);
    EXPECT_EQ(broken.exit_status, 1) << broken.standard_output;
    EXPECT_THAT(broken.standard_output, HasSubstr(" gone "));
    EXPECT_THAT(broken.standard_output, HasSubstr("TrackRequest: first bytes"));
}

// A second run finds the song on disk before it asks for its address, and
// asks for none.
TEST_F(NeteaseTest, ARerunAsksForNoAddress) {
    netease_.SetSongs({{1, NeteaseSong(1, "One", {"P"})}});
    AnswerUrls({1});
    EXPECT_EQ(Run({Address("/song?id=1")}).standard_output, testing::DownloadReport(1, 1, 0, 0));
    // Counted after the first run, which did need the address.
    const std::size_t asked = netease_.CallsTo("/weapi/song/enhance/player/url").size();
    const auto again = Run({Address("/song?id=1")});
    // The song counts as skipped the second time, and the check of its content below shows that
    // the file was left as it was.
    EXPECT_EQ(again.standard_output, testing::DownloadReport(1, 0, 0, 1)) << again.standard_error;
    EXPECT_EQ(netease_.CallsTo("/weapi/song/enhance/player/url").size(), asked);
    EXPECT_EQ(Saved("P - One.mp3"), "audio of 1");
}

// The session comes in the Set-Cookie headers of the 803 poll, as NetEase
// sends them (their Domain left out: the fake is a loopback address).
const std::vector<std::string> kQrSession = {
    "MUSIC_U=qr-session; Max-Age=15552000; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Path=/; "
    "HttpOnly",
    "__csrf=c2; Max-Age=1296010; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Path=/",
    "MUSIC_SNS=; Max-Age=0; Path=/"};

// Reads a recorded NetEase answer by its file name; used for the key and the polls of the QR
// tests.
std::string Sample(const std::string& name) {
    return testing::ReadText(testing::SamplesDir() / "netease" / name);
}

// The QR login on a terminal, as the web player does it today: the code of
// the scan-login address with its chain id, the polls with the same chain
// id, a status line that follows the scan, and the session of the 803
// answer stored. Asked for, reached from an empty phone number, or the
// login not asked for in a form, which first says how to import a session.
TEST_F(NeteaseTest, QrLoginShowsTheCodeFollowsTheScanAndStoresTheSession) {
    if (!testing::PseudoTerminalAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here (is /dev/pts mounted?)";
    }
    netease_.SetSongs({{42, NeteaseSong(42, "Song", {"A"})}});
    AnswerUrls({42});
    netease_.SetAnswer("/api/login/qrcode/unikey", Sample("qr_unikey_200_weapi.json"));
    netease_.CheckDevices(false);  // as for a browser's device token
    struct Way {
        std::vector<std::string> login;
        std::vector<testing::TerminalStep> steps;
        bool advice;
    };
    for (const Way& way : std::vector<Way>{
             {{"-login", "qr"}, {}, false},
             {{"-login", "phone"}, {{"Enter Phone Number: ", "\n"}}, false},
             {{}, {}, true},
         }) {
        SCOPED_TRACE(::testing::PrintToString(way.login));
        fs::remove(workspace_ / "tunegrab.json");
        netease_.SetAnswers(
            "/api/login/qrcode/client/login",
            {Sample("qr_check_801_waiting.json"), Sample("qr_check_802_scanned.json"),
             testing::FakeAnswer(R"({"code":803,"message":"授权登陆成功"})", kQrSession)});
        fs::remove_all(workspace_ / "downloads");
        // Not asked for, the login is offered once the visitor is given no
        // address of the song; the page is then asked again.
        if (way.login.empty()) {
            netease_.SetAnswers(
                "/weapi/song/enhance/player/url",
                {testing::FakeAnswer(
                     R"({"code":200,"data":[{"id":42,"code":404,"fee":1,"url":null}]})"),
                 testing::FakeAnswer(json{
                     {"code", 200}, {"data", {{{"id", 42}, {"code", 200}, {"url", MediaUrl(42)}}}}}
                                         .dump())});
        } else {
            AnswerUrls({42});
        }
        std::vector<std::string> arguments = way.login;
        arguments.push_back(Address("/song?id=42"));
        auto run = Prepared(arguments);
        run.environment["TUNEGRAB_QR_POLL_MS"] = "20";
        run.time_limit = std::chrono::seconds(20);
        const auto result = testing::RunInTerminal(testing::ProgramPath(), run, way.steps);
        EXPECT_EQ(result.exit_status, 0) << result.standard_output;
        EXPECT_EQ(result.standard_output.find("-cookies cookies.txt") != std::string::npos,
                  way.advice);
        EXPECT_THAT(result.standard_output, HasSubstr("\u2588\u2588\u2588"));  // the code
        const std::string shown = "https://" + netease_.Host() +
                                  "/st/platform/scanlogin?codekey=aca65293-5459-40ed-899d-"
                                  "7c597a613d52&chainId=";
        const std::size_t at = result.standard_output.find(shown);
        ASSERT_NE(at, std::string::npos) << result.standard_output;
        const std::string rest = result.standard_output.substr(at + shown.size());
        const std::string chain = rest.substr(0, rest.find('&'));
        EXPECT_THAT(rest, HasSubstr("&hdw_device=web&hdw_appid=web&hitExp=1"));
        EXPECT_THAT(result.standard_output, HasSubstr("QR login: waiting for the scan"));
        EXPECT_THAT(result.standard_output,
                    HasSubstr("QR login: scanned: confirm the login on the phone"));
        EXPECT_THAT(result.standard_output, HasSubstr("[INFO] Login successful"));
        const std::string stored = testing::ReadText(workspace_ / "tunegrab.json");
        EXPECT_THAT(stored, HasSubstr("qr-session"));
        // The chain id is of the device stored with the session.
        const auto device = nlohmann::json::parse(stored)["deviceId"].get<std::string>();
        EXPECT_TRUE(chain.starts_with("v1_" + device + "_web_login_")) << chain;
        const auto polls = netease_.CallsTo("/api/login/qrcode/client/login");
        ASSERT_FALSE(polls.empty());
        EXPECT_EQ(polls.back().params["key"], "aca65293-5459-40ed-899d-7c597a613d52");
        EXPECT_EQ(polls.back().chain_id, chain);
        EXPECT_EQ(netease_.CallsTo("/weapi/v3/song/detail").back().cookies,
                  "MUSIC_U=qr-session; __csrf=c2");
        EXPECT_TRUE(netease_.CallsTo("/weapi/login/cellphone").empty());
    }
}

// Every other ending of a QR login ends the run with what happened, after one
// code: nothing is tried again, nothing stored.
TEST_F(NeteaseTest, QrLoginEndingsAreClear) {
    if (!testing::PseudoTerminalAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here (is /dev/pts mounted?)";
    }
    netease_.SetAnswer("/api/login/qrcode/unikey", Sample("qr_unikey_200_weapi.json"));
    // The answers to the polls, whether the fake checks the device, and the text the run has to
    // end with.
    struct Case {
        std::vector<testing::FakeAnswer> polls;
        bool device_check;
        std::string said;
    };
    // The order of the answers decides the message. Waiting and then expired is an expired code,
    // but scanned and then waiting again (802, then 801) means the scan was not accepted for this
    // device. A lone 801 never moves on and ends in the time running out, and 803 without cookies
    // is a confirmation that brings no session.
    for (const Case& c : std::vector<Case>{
             {{Sample("qr_check_801_waiting.json"), Sample("qr_check_800_expired.json")},
              true,
              "the QR code expired before it was confirmed; run again for a new one"},
             // What a client without the browser's device token meets.
             {{Sample("qr_check_802_scanned.json"), Sample("qr_check_801_waiting.json")},
              true,
              "NetEase asked, after the scan, for a check of this device that only its web page "
              "can pass; log in with a browser and import its session: -cookies FILE"},
             {{Sample("qr_check_8821_upgrade_variant.json")},
              false,
              "api status error: 8821: 请切换其他登录方式或升级新版本再试 (NetEase asks to slow "
              "down "
              "or to verify this client); log in with a browser"},
             {{testing::FakeAnswer(R"({"code":803})")},
              true,
              "NetEase confirmed the QR login but sent no session (MUSIC_U)"},
             {{Sample("qr_check_801_waiting.json")},
              true,
              "no confirmation of the QR code came in time; run again for a new one"},
         }) {
        fs::remove(workspace_ / "tunegrab.json");
        netease_.CheckDevices(c.device_check);
        // The count is taken per case, since the log also has the keys of the cases before. One
        // more afterwards means that no second code was requested.
        const std::size_t before = netease_.CallsTo("/api/login/qrcode/unikey").size();
        netease_.SetAnswers("/api/login/qrcode/client/login", c.polls);
        auto run = Prepared({"-login", "qr", Address("/song?id=42")});
        // Polls a millisecond apart let even the case that is never confirmed come to its end
        // within the 20 s limit.
        run.environment["TUNEGRAB_QR_POLL_MS"] = "1";
        run.time_limit = std::chrono::seconds(20);
        const auto result = testing::RunInTerminal(testing::ProgramPath(), run, {});
        EXPECT_EQ(result.exit_status, 1) << c.said;
        EXPECT_THAT(result.standard_output, HasSubstr("[FATAL] Login failed: ")) << c.said;
        EXPECT_THAT(result.standard_output, HasSubstr(c.said)) << result.standard_output;
        EXPECT_EQ(netease_.CallsTo("/api/login/qrcode/unikey").size(), before + 1);
        EXPECT_FALSE(fs::exists(workspace_ / "tunegrab.json"));
    }
}

// Where the original playlist call is gone, the plain API's v6 call of
// current clients gives the list, every track id asked for.
TEST_F(NeteaseTest, APlaylistComesFromTheV6CallWhereTheOriginalIsGone) {
    netease_.SetSongs({{7, NeteaseSong(7, "Seven", {"P"})}});
    AnswerUrls({7});
    // The call answers, but with a page instead of JSON. That is what sends the program to the
    // other call; an error code in JSON is treated as the service's own reply in other tests.
    netease_.SetAnswer("/weapi/v3/playlist/detail", "<html>gone</html>");
    netease_.SetAnswer(
        "/api/v6/playlist/detail",
        json{{"code", 200},
             {"playlist", {{"id", 5}, {"name", "Today"}, {"trackIds", {{{"id", 7}}}}}}}
            .dump());
    const auto result = Run({Address("/playlist?id=5")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0)) << result.standard_error;
    EXPECT_EQ(Saved("Today/P - Seven.mp3"), "audio of 7");
    const auto asked = netease_.CallsTo("/api/v6/playlist/detail");
    ASSERT_EQ(asked.size(), 1u);
    // The v6 call takes its numbers as strings, "5" and "100000", where the original call sends
    // the id as a number.
    EXPECT_EQ(asked[0].params["id"], "5");
    EXPECT_EQ(asked[0].params["n"], "100000");
    // The stored session goes with the fallback call as well, so a private playlist can still be
    // read.
    EXPECT_THAT(asked[0].cookies, HasSubstr("MUSIC_U=session-token"));
}

// An answer that no longer takes the stored session says so and what to do,
// after the service's own words; the session stays stored for the user to
// replace.
TEST_F(NeteaseTest, ARefusedSessionSaysToImportAFreshOne) {
    // The service's text comes as "msg" in the first answer and as "message" in the other two. All
    // three codes have to lead to the same advice.
    for (const std::string answer :
         {R"({"code":301,"msg":"需要登录"})", R"({"code":8810,"message":"登录态失效"})",
          R"({"code":-462,"message":"请完成验证操作"})"}) {
        netease_.SetAnswer("/weapi/v3/song/detail", answer);
        const auto result = Run({Address("/song?id=42")});
        EXPECT_EQ(result.exit_status, 1) << answer;
        // The code is taken from the answer itself, so the expected text follows each case: 301,
        // 8810, -462.
        EXPECT_THAT(result.standard_error,
                    HasSubstr("SongRequest: GetSong api status error: " +
                              std::to_string(json::parse(answer)["code"].get<int>())));
        EXPECT_THAT(result.standard_error,
                    HasSubstr("; the stored NetEase session was refused (expired or signed out): "
                              "import fresh cookies with -cookies FILE\n"))
            << result.standard_error;
        EXPECT_THAT(testing::ReadText(workspace_ / "tunegrab.json"), HasSubstr("session-token"));
    }
}

// A stored session that expires within a day and whose login was to be
// remembered is renewed before the run's calls; an answer without a new
// session cookie renews nothing and keeps the stored one, with a line; one
// that cannot be renewed is said to expire.
TEST_F(NeteaseTest, ASessionAboutToExpireIsRenewedWhereItCanBe) {
    netease_.SetSongs({{42, NeteaseSong(42, "Song", {"A"})}});
    AnswerUrls({42});
    utils::Timestamp soon = utils::Timestamp::FromTimePoint(std::chrono::system_clock::now() +
                                                            std::chrono::minutes(12 * 60 + 30));
    const std::string expires = *utils::FormatRFC3339(soon);
    const auto stored = [&](bool remembered) {
        return R"({"cookies":[{"Name":"MUSIC_U","Value":"old-token","Expires":")" + expires +
               R"("})" +
               (remembered
                    ? R"(,{"Name":"__remember_me","Value":"true","Expires":"2099-01-01T00:00:00Z"})"
                    : "") +
               "]}";
    };
    struct Case {
        bool remembered;
        std::vector<std::string> set_cookies;  // of the refresh answer
        std::string token;                     // stored after the run
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {true,
              {"MUSIC_U=new-token; Max-Age=15552000; Path=/"},
              "new-token",
              "[INFO] NetEase session renewed: expires "},
             {true,
              {"__csrf=c2; Path=/"},
              "old-token",
              "[WARN] NetEase session could not be renewed (LoginRequest: RefreshToken: the answer "
              "holds no MUSIC_U); the stored one is kept (it expires in 12 hours)"},
             {false,
              {"MUSIC_U=new-token; Max-Age=15552000; Path=/"},
              "old-token",
              "[WARN] NetEase session expires in 12 hours: log in again"},
         }) {
        SCOPED_TRACE(c.token + (c.remembered ? " remembered" : ""));
        testing::WriteText(workspace_ / "tunegrab.json", stored(c.remembered));
        fs::remove_all(workspace_ / "downloads");
        const std::size_t refreshes = netease_.CallsTo("/weapi/login/token/refresh").size();
        netease_.SetAnswer("/weapi/login/token/refresh", R"({"code":200})", c.set_cookies);
        const auto result = Run({Address("/song?id=42")});
        EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0))
            << result.standard_error;
        EXPECT_THAT(result.standard_error, HasSubstr(c.said));
        const auto refreshed = netease_.CallsTo("/weapi/login/token/refresh");
        ASSERT_EQ(refreshed.size(), refreshes + (c.remembered ? 1 : 0));
        if (c.remembered) {
            EXPECT_THAT(refreshed.back().cookies, HasSubstr("MUSIC_U=old-token"));
            EXPECT_THAT(refreshed.back().cookies, HasSubstr("__remember_me=true"));
        }
        const json saved = json::parse(testing::ReadText(workspace_ / "tunegrab.json"));
        EXPECT_EQ(saved["cookies"][0]["Name"], "MUSIC_U");
        EXPECT_EQ(saved["cookies"][0]["Value"], c.token);
        EXPECT_THAT(result.standard_error, Not(HasSubstr("-token")));
    }
}

TEST_F(NeteaseTest, WhichStoredCookiesCountAsASession) {
    netease_.SetSongs({{42, NeteaseSong(42, "Song", {"A"})}});
    AnswerUrls({42});
    netease_.SetAnswer("/weapi/login/cellphone", R"({"code":502,"msg":"wrong password"})");

    testing::WriteText(
        workspace_ / "tunegrab.json",
        R"({"cookies":[{"Name":"music_u","Value":"v","Expires":"2099-01-01T00:00:00Z"}]})");
    EXPECT_EQ(Run({Address("/song?id=42")}).exit_status, 0);  // lower case counts; no login

    // An expired session, or one without an expiry, counts as none: the
    // song is asked as a visitor, no login tried; an expired cookie is not
    // even sent (one without an expiry goes as it was stored).
    for (const std::string stale :
         {R"({"cookies":[{"Name":"MUSIC_U","Value":"v","Expires":"2001-01-01T00:00:00Z"}]})",
          R"({"cookies":[{"Name":"MUSIC_U","Value":"v"}]})"}) {
        const bool expired = stale.find("2001") != std::string::npos;
        testing::WriteText(workspace_ / "tunegrab.json", stale);
        fs::remove_all(workspace_ / "downloads");
        const std::size_t calls = netease_.Calls().size();
        const auto result = Run({Address("/song?id=42")});
        EXPECT_EQ(result.exit_status, 0) << result.standard_error;
        EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
        EXPECT_THAT(result.standard_error, Not(HasSubstr("Login")));
        const auto sent = netease_.Calls();
        for (std::size_t i = calls; i < sent.size() && expired; ++i) {
            EXPECT_THAT(sent[i].cookies, Not(HasSubstr("MUSIC_U")));
        }
    }

    // A login answer without cookies leaves none stored: the next run asks again.
    if (!testing::PseudoTerminalAvailable()) return;
    netease_.SetAnswer("/weapi/login/cellphone", R"({"code":200})");
    const auto logged_in = testing::RunInTerminal(
        testing::ProgramPath(), Prepared({"-login", "phone", Address("/song?id=42")}),
        {{"Enter Phone Number: ", "13800138000\n"}, {"Enter Password: ", "pw\n"}});
    EXPECT_EQ(logged_in.exit_status, 0) << logged_in.standard_output;
    EXPECT_EQ(testing::ReadText(workspace_ / "tunegrab.json"), "{}");
}

}  // namespace
}  // namespace tunegrab
