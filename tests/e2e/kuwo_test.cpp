// Kuwo addresses from the command line to files, against a loopback fake.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <filesystem>
#include <set>
#include <span>
#include <thread>

#include "provider/client.h"
#include "support/audio.h"
#include "support/fake_kuwo.h"
#include "support/paths.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tunegrab {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using testing::FakeTrack;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Runs the program as a separate process against a loopback fake of the music service and judges
// it from outside, by exit status, both output streams, the files in its working directory and the
// requests the fake recorded. A test gives the fake a catalogue, runs the program, then compares
// the saved files with the same made-up tracks, which come out identical for the same arguments.
// The fake, the workspace and the extra environment belong to one test and outlive its single
// runs. Request lists therefore grow from run to run, and files stay on disk, so tests with
// several runs clear the downloads or count from an earlier total.
FakeTrack Track(std::int64_t rid, std::string name,
                FakeTrack::Media media = FakeTrack::Media::kServed) {
    // The body depends on rid alone: Track(5, ...) has 20,005 bytes of 'f', since 5 % 26 = 5.
    // Letters repeat after 26, but the length still differs: rid 1 and rid 27 both give 'b', with
    // 20,001 and 20,027 bytes. A file saved under the wrong track's name thus fails the
    // comparison.
    return {rid, std::move(name), "Singer",
            std::string(20'000 + rid, static_cast<char>('a' + rid % 26)), media};
}

// GoogleTest builds a new fixture for each test, so no files, requests or variables pass from one
// test to another. Inside a test they all persist, and the retry and overwrite tests depend on
// that.
class KuwoTest : public ::testing::Test {
protected:
    // Starts the program in the workspace, so relative paths such as list.txt and the log it
    // writes end up there. Set the fake up before calling this, because it returns the finished
    // run's status and output. Tests that need standard input or a signal fill in a ProgramRun
    // themselves.
    testing::ProgramResult Run(std::vector<std::string> arguments) {
        testing::ProgramRun run;
        run.arguments = std::move(arguments);
        run.working_directory = workspace_.path();
        run.environment = kuwo_.Environment();
        // Inserting leaves a key that is already present as it is, so where both name the same
        // variable the fake's value wins. Use environment_ to add settings, not to replace the
        // fake's.
        run.environment.insert(environment_.begin(), environment_.end());
        return testing::RunProgram(testing::ProgramPath(), run);
    }
    // Read afresh by Run, so a variable set halfway through a test applies to the later runs, and
    // stays until the test ends. Runs built by hand do not pick it up.
    std::map<std::string, std::string> environment_;  // beside the fake's
    // The path must start with a slash, as it is put straight after the host.
    std::string Address(const std::string& path) { return "http://" + kuwo_.Host() + path; }
    // Where files go without -o. With -o the same downloads folder lies under the given directory,
    // so those tests spell out the path themselves.
    fs::path Downloads() const { return workspace_ / "downloads"; }
    // Gives the text carried by a saved file in a form that can be compared with FakeTrack::body,
    // whatever audio wrapping or tags surround it. Plain text written by a test comes back
    // unchanged, which the test for kept files relies on.
    std::string Saved(const fs::path& relative) const {
        return testing::TextOf(testing::ReadText(Downloads() / relative));
    }
    // Temporary files anywhere under the workspace.
    std::vector<std::string> Leftovers() const {
        return testing::TemporaryFilesUnder(workspace_.path());
    }

    // Declared before the fake, so it is destroyed after it: the directory still exists while the
    // fake shuts down.
    testing::TempDir workspace_;
    testing::FakeKuwo kuwo_;
};

TEST_F(KuwoTest, AlbumDownloadsSeriallyAndConcurrently) {
    const std::vector<FakeTrack> tracks = {Track(1, "One"), Track(2, "Two"), Track(3, "Three")};
    // The title holds characters that cannot stay in a folder name. They are dropped, not
    // replaced, so "Best: Of/Us?" becomes "Best OfUs", and the slash must not split it into two
    // folders.
    kuwo_.SetAlbum("Best: Of/Us?", tracks);
    for (const std::string tasks : {"1", "4"}) {
        // Without this the second pass would find the three files in place and report them as
        // ignored instead of downloaded.
        fs::remove_all(Downloads());
        const auto result = Run({"-n", tasks, Address("/album_detail/0042")});
        EXPECT_EQ(result.exit_status, 0) << result.standard_error;
        // The report's numbers are total, success, failure and ignored, in that order.
        EXPECT_EQ(result.standard_output, testing::DownloadReport(3, 3, 0, 0));
        for (const FakeTrack& track : tracks) {
            EXPECT_EQ(Saved(fs::path("Best OfUs") / ("Singer - " + track.name + ".mp3")),
                      track.body);
        }
        // A run without failures creates no log at all, not an empty one.
        EXPECT_FALSE(fs::exists(workspace_ / "tunegrab.log"));
        EXPECT_TRUE(Leftovers().empty());
    }
    // The id is sent as written, leading zeros included.
    const auto albums = kuwo_.service().RequestsTo("/api/www/album/albumInfo");
    // Stops the test here if no request came, since the lines below index the first element.
    ASSERT_FALSE(albums.empty());
    EXPECT_EQ(albums[0].target, "/api/www/album/albumInfo?albumId=0042&pn=1&rn=9999");
    EXPECT_EQ(albums[0].Header("Origin"), "http://" + kuwo_.Host());
    EXPECT_EQ(albums[0].Header("Referer"), "http://" + kuwo_.Host());
    // The agent is picked from the provider's own list, so the test accepts any entry of it.
    EXPECT_THAT(provider::UserAgents(), Contains(albums[0].Header("User-Agent")));
    // Track downloads carry the same headers.
    EXPECT_EQ(kuwo_.service().RequestsTo("/media/1.mp3").at(0).Header("Origin"),
              "http://" + kuwo_.Host());
}

// Small tracks come over the connections that are already open: a run of
// many opens about as many as it has tracks in flight, not one a track.
TEST_F(KuwoTest, SmallTracksShareTheirConnections) {
    std::vector<FakeTrack> tracks;
    for (int i = 1; i <= 24; ++i) tracks.push_back(Track(i, "Small " + std::to_string(i)));
    kuwo_.SetAlbum("Small", tracks);
    const auto result = Run({"-n", "4", Address("/album_detail/1")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(24, 24, 0, 0))
        << result.standard_error;
    std::set<int> connections;
    // A client connection keeps its port for as long as it is open, so the number of distinct
    // ports among the media requests is the number of connections used. Catalogue and address
    // requests are left out.
    for (const auto& request : kuwo_.service().Requests()) {
        if (request.path.starts_with("/media/")) connections.insert(request.remote_port);
    }
    // Eight is twice the four tasks, which leaves room for a connection that has to be reopened,
    // yet stays far below the 24 that one connection a track would need.
    EXPECT_LE(connections.size(), 8u);
}

TEST_F(KuwoTest, SongArtistAndPlaylistPages) {
    kuwo_.SetSong(Track(5, "Alone"));
    // Later checks need the file from this run, so a failed exit ends the test.
    ASSERT_EQ(Run({Address("/play_detail/5")}).exit_status, 0);
    // A single song has no collection to name a folder after, so its file lies directly in
    // downloads.
    EXPECT_EQ(Saved("Singer - Alone.mp3"), Track(5, "Alone").body);

    // An artist called ".." would, taken literally as a folder name, put the files beside
    // downloads instead of in it.
    kuwo_.SetArtist("..", {Track(6, "Six"), Track(7, "Seven")});
    const auto artist = Run({"-n", "2", Address("/singer_detail/77")});
    EXPECT_EQ(artist.standard_output, testing::DownloadReport(2, 2, 0, 0));
    EXPECT_EQ(Saved("Singer - Six.mp3"), Track(6, "Six").body);  // ".." stays inside downloads
    EXPECT_EQ(kuwo_.service().RequestsTo("/api/www/artist/artistMusic").at(0).target,
              "/api/www/artist/artistMusic?artistid=77&pn=1&rn=50");

    // The spaces around the name are trimmed before it becomes a folder: " Road Trip " is saved
    // under "Road Trip".
    kuwo_.SetPlaylist(" Road Trip ", {Track(8, "Eight")});
    EXPECT_EQ(Run({Address("/playlist_detail/8")}).exit_status, 0);
    EXPECT_EQ(Saved("Road Trip/Singer - Eight.mp3"), Track(8, "Eight").body);

    // Null entries in a song list are skipped.
    kuwo_.SetAnswer("/api/www/playlist/playListInfo",
                    R"({"code":200,"data":{"name":"Gaps","musicList":[null,)"
                    R"({"rid":8,"name":"Eight","artist":"Singer"},null]}})");
    // Three entries, two of them null, make a total of 1: the nulls are neither counted nor
    // reported as ignored. The new name "Gaps" gives a new folder, so the copy saved under "Road
    // Trip" does not get in the way.
    EXPECT_EQ(Run({Address("/playlist_detail/8")}).standard_output,
              testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("Gaps/Singer - Eight.mp3"), Track(8, "Eight").body);
}

TEST_F(KuwoTest, FailuresAreCountedLoggedAndLeaveNothingBehind) {
    // One track for each outcome: served, no address given, address answering 404, and a transfer
    // that ends halfway. The first counts as success, the second as ignored, the last two as
    // failures, hence 4, 1, 2, 1 below.
    kuwo_.SetAlbum("Mixed",
                   {Track(1, "Fine"), Track(2, "NoAddress", FakeTrack::Media::kAddressError),
                    Track(3, "Missing", FakeTrack::Media::kNotFound),
                    Track(4, "Broken", FakeTrack::Media::kCutShort)});
    for (const std::string tasks : {"1", "3"}) {
        fs::remove_all(Downloads());
        const auto result = Run({"-n", tasks, Address("/album_detail/1")});
        // Failed tracks alone do not change the exit status; they show in the report and the log.
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_output,
                  testing::DownloadReport(4, 1, 2, 1) + testing::kSeeTheLog);
        EXPECT_THAT(result.standard_error,
                    HasSubstr("[ERROR] Get song download url failed: 2: SongURLRequest: GetSongURL "
                              "api status error: -1, no such song"));
        EXPECT_TRUE(fs::exists(Downloads() / "Mixed" / "Singer - Fine.mp3"));
        EXPECT_FALSE(fs::exists(Downloads() / "Mixed" / "Singer - Missing.mp3"));
        EXPECT_FALSE(fs::exists(Downloads() / "Mixed" / "Singer - Broken.mp3"));
        EXPECT_TRUE(Leftovers().empty());

        // The log of the first pass is not removed, yet the second pass expects exactly two
        // records again. So a run replaces the old log and does not append to it. The track
        // without an address appears on standard error but gets no record.
        const std::string log = testing::ReadText(workspace_ / "tunegrab.log");
        // The members a script may read first, then the cause and what a later
        // run needs to try again.
        const auto record = [&](const std::string& name, int rid, const std::string& reason,
                                const std::string& cause) {
            return "{\n    \"name\": \"Singer - " + name + ".mp3\",\n    \"url\": \"" +
                   kuwo_.Url("/media/" + std::to_string(rid) + ".mp3") + "\",\n    \"reason\": \"" +
                   reason + "\",\n    \"cause\": \"" + cause +
                   "\",\n    \"service\": \"kuwo\",\n    \"directory\": \"Mixed\"\n}\n\n";
        };
        const std::string missing =
            record("Missing", 3, "http request exception",
                   kuwo_.Host() + " answered 404 Not Found for the track's address");
        // Half the served audio is left.
        const std::size_t left = testing::AudioOf(Track(4, "Broken").body).size();
        // The first half, rounded down, is sent, so the rest is rounded up: of 20,005 bytes 10,002
        // would arrive and 10,003 remain. Writing left / 2 here would be one short for odd sizes.
        const std::string broken =
            record("Broken", 4, "file transfer exception",
                   fmt::format("transfer closed with {} bytes remaining to read", left - left / 2));
        if (tasks == "1") {
            // With one task the records follow the album. With three, the two failures may finish
            // in either order, so both orders are accepted, but still nothing besides the two
            // records.
            EXPECT_EQ(log, missing + broken);
        } else {
            EXPECT_TRUE(log == missing + broken || log == broken + missing) << log;
        }
    }
}

// One track's file goes into place while the next one starts; the lines
// still read track by track, each track's end before the next one begins.
TEST_F(KuwoTest, SerialLinesReadTrackByTrack) {
    kuwo_.SetAlbum("Order", {Track(1, "One"), Track(2, "There"),
                             Track(3, "Missing", FakeTrack::Media::kNotFound), Track(4, "Four"),
                             Track(5, "Five")});
    fs::create_directories(Downloads() / "Order");
    // Content that matches no track, so the check at the end can tell a kept file from one
    // downloaded again.
    testing::WriteText(Downloads() / "Order" / "Singer - There.mp3", "kept");
    // No -n is given: one track at a time is the default.
    const auto result = Run({Address("/album_detail/1")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(5, 3, 1, 1) + testing::kSeeTheLog);
    std::vector<std::string> steps;
    for (const std::string& line : result.ErrorLines()) {
        // Keeps the lines whose message starts with "Download" and cuts off the time and level.
        // From a line ending in "[WARN] Download interrupt: already downloaded" the two characters
        // "] " are skipped and "Download interrupt: already downloaded" is left. Lines such as the
        // "file:" one drop out.
        const std::size_t at = line.find("] Download");
        if (at != std::string::npos) steps.push_back(line.substr(at + 2));
    }
    // A fetched track gives two lines, a start and an end. The one already on disk gives just its
    // interrupt line, with no "Downloading" before it.
    EXPECT_THAT(steps,
                ::testing::ElementsAre(
                    "Downloading: Singer - One.mp3", "Download complete",
                    "Download interrupt: already downloaded", "Downloading: Singer - Missing.mp3",
                    "Download error: http request exception", "Downloading: Singer - Four.mp3",
                    "Download complete", "Downloading: Singer - Five.mp3", "Download complete"))
        << result.standard_error;
    // The first element names std::pair so that the type of the whole list can be deduced; the
    // other braces then convert to it.
    for (const auto& [rid, name] : {std::pair{1, "One"}, {4, "Four"}, {5, "Five"}}) {
        EXPECT_EQ(Saved(fs::path("Order") / ("Singer - " + std::string(name) + ".mp3")),
                  Track(rid, name).body);
    }
    EXPECT_EQ(testing::ReadText(Downloads() / "Order" / "Singer - There.mp3"), "kept");
    EXPECT_TRUE(Leftovers().empty());
    // The track that was there already is named on the line after.
    EXPECT_THAT(result.standard_error,
                ::testing::ContainsRegex("already downloaded\n[0-9/: ]+\\[WARN\\] file: "
                                         "Order/Singer - There\\.mp3\n"));
}

TEST_F(KuwoTest, RetryFailedRedoesJustTheLoggedTracksAndRewritesTheLog) {
    kuwo_.SetAlbum("Mixed", {Track(1, "Fine"), Track(3, "Missing", FakeTrack::Media::kNotFound),
                             Track(4, "Broken", FakeTrack::Media::kCutShort)});
    // Leaves a log with two records, which the next run takes as its input.
    ASSERT_EQ(Run({Address("/album_detail/1")}).standard_output,
              testing::DownloadReport(3, 1, 2, 0) + testing::kSeeTheLog);

    // The service serves one of them now: only the two failures are asked
    // for, and the log keeps the one that still fails.
    kuwo_.SetAlbum("Mixed", {Track(1, "Fine"), Track(3, "Missing"),
                             Track(4, "Broken", FakeTrack::Media::kCutShort)});
    // Needs no address: the tracks come from tunegrab.log in the working directory. The total is
    // 2, the number of records, not the album's 3.
    const auto again = Run({"-retry-failed"});
    EXPECT_EQ(again.exit_status, 0) << again.standard_error;
    EXPECT_EQ(again.standard_output, testing::DownloadReport(2, 1, 1, 0) + testing::kSeeTheLog);
    EXPECT_EQ(Saved("Mixed/Singer - Missing.mp3"), Track(3, "Missing").body);
    // The one request is from the first run. A second would mean that the retry had fetched the
    // track that had already succeeded.
    EXPECT_EQ(kuwo_.service().RequestsTo("/media/1.mp3").size(), 1u);
    const std::string log = testing::ReadText(workspace_ / "tunegrab.log");
    // The log is rewritten, not just added to: the track that came through this time is gone from
    // it, the one that failed again stays and can be retried.
    EXPECT_THAT(log, HasSubstr("Singer - Broken.mp3"));
    EXPECT_THAT(log, Not(HasSubstr("Singer - Missing.mp3")));

    // Nothing left to fail: the log goes.
    kuwo_.SetAlbum("Mixed", {Track(4, "Broken")});
    EXPECT_EQ(Run({"-n", "2", "-retry-failed"}).standard_output,
              testing::DownloadReport(1, 1, 0, 0));
    // With no failure left the file is removed, so a further retry has nothing to read.
    EXPECT_FALSE(fs::exists(workspace_ / "tunegrab.log"));
    EXPECT_EQ(Saved("Mixed/Singer - Broken.mp3"), Track(4, "Broken").body);
}

// Addresses from the command line and from a batch file, flags among them,
// one after another into the same downloads/, with a line each and one
// report for them all.
TEST_F(KuwoTest, SeveralAddressesInOneRunWithOneReport) {
    kuwo_.SetAlbum("Album", {Track(1, "One"), Track(2, "Two")});
    kuwo_.SetSong(Track(3, "Three"));
    kuwo_.SetPlaylist("Empty", {});
    // The list mixes what a hand-written file may hold: a "#" comment, an empty line, spaces
    // around an address and a Windows line ending. Only two addresses may come out of it, without
    // the spaces or the carriage return.
    testing::WriteText(workspace_ / "list.txt", "# to fetch\n\n  " + Address("/play_detail/3") +
                                                    "  \r\n" + Address("/playlist_detail/9") +
                                                    "\n");
    const std::string album = Address("/album_detail/1");
    // Flags are accepted after an address as well as before it, and list.txt is looked up in the
    // working directory, not under the -o directory.
    const auto result = Run({album, "-n", "2", "-a", "list.txt", "-o", "out"});
    // The page that fails is told, the others go on; the status says that
    // one did not come.
    EXPECT_EQ(result.exit_status, 1) << result.standard_error;
    EXPECT_THAT(result.standard_error, HasSubstr("[ERROR] PlaylistRequest: empty playlist data"));
    // Lines follow the order of the addresses, the command line's first, then the file's. The
    // playlist that failed as a page adds nothing to the report: 2 tracks from the album and 1
    // song make 3, with 0 failures, so just the exit status and its own line tell of it.
    EXPECT_EQ(result.standard_output,
              "\n" + album + " --> total: 2, success: 2, failure: 0, ignore: 0\n" +
                  Address("/play_detail/3") + " --> total: 1, success: 1, failure: 0, ignore: 0\n" +
                  Address("/playlist_detail/9") +
                  " --> not downloaded: PlaylistRequest: empty playlist data\n" +
                  testing::DownloadReport(3, 3, 0, 0));
    EXPECT_EQ(
        testing::TextOf(testing::ReadText(workspace_ / "out/downloads/Album/Singer - Two.mp3")),
        Track(2, "Two").body);
    EXPECT_TRUE(fs::exists(workspace_ / "out/downloads/Singer - Three.mp3"));

    // Standard input serves as the file too; one address alone gets no line
    // of its own.
    fs::remove_all(workspace_ / "out");
    // Filled in by hand because Run has no way to pass standard input.
    testing::ProgramRun piped;
    piped.arguments = {"-a", "-"};
    piped.working_directory = workspace_.path();
    piped.environment = kuwo_.Environment();
    piped.standard_input = Address("/play_detail/3") + "\n";
    const auto from_input = testing::RunProgram(testing::ProgramPath(), piped);
    EXPECT_EQ(from_input.standard_output, testing::DownloadReport(1, 1, 0, 0))
        << from_input.standard_error;
}

// Every address is recognised before anything is sent: a slip among them
// stops the run at once, and says how each one went wrong.
TEST_F(KuwoTest, AnUnrecognisedAddressAmongSeveralStopsTheRunBeforeAnyDownload) {
    kuwo_.SetAlbum("Album", {Track(1, "One")});
    // "-lyrics" is a switch and takes no separate value, so "false" is read as an address. That
    // makes three addresses, of which "false" and the example.com one are not recognised: the "2
    // of 3" below.
    const auto result =
        Run({Address("/album_detail/1"), "-lyrics", "false", "https://example.com/"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_THAT(result.standard_error,
                HasSubstr("[ERROR] \"false\" after -lyrics is taken as an address: write "
                          "-lyrics=false"));
    EXPECT_THAT(result.standard_error, HasSubstr("[ERROR] https://example.com/: unsupported music "
                                                 "address"));
    EXPECT_THAT(result.standard_error,
                HasSubstr("[ERROR] 2 of 3 addresses are not recognised; nothing was downloaded"));
    // Not even the valid album was looked up. Checking as it went along would have sent that
    // request first, since it is the first address.
    EXPECT_TRUE(kuwo_.service().Requests().empty());
    EXPECT_FALSE(fs::exists(Downloads() / "Album"));

    // An address list that cannot be opened ends with status 2 as well, like an unrecognised
    // address.
    const auto unreadable = Run({"-a", "missing.txt"});
    EXPECT_EQ(unreadable.exit_status, 2);
    EXPECT_THAT(unreadable.standard_error,
                HasSubstr("-a missing.txt: open missing.txt: No such file"));
}

TEST_F(KuwoTest, RetryFailedTakesNoRecordThatLeadsOutOfTheDownloads) {
    kuwo_.SetSong(Track(5, "Five"));
    const std::string url = kuwo_.Url("/media/5.mp3");
    // Writes a log record by hand with the same members a real run writes, apart from the cause.
    // Values go in unescaped, so they must not hold quotes or backslashes.
    const auto record = [&](const std::string& name, const std::string& directory,
                            const std::string& service) {
        return R"({"name": ")" + name + R"(", "url": ")" + url +
               R"(", "reason": "x", "service": ")" + service + R"(", "directory": ")" + directory +
               "\"}\n\n";
    };
    // Four records that must be refused, each for a different reason, and one that must pass. The
    // last shows that a directory of several levels is fine as long as it stays below downloads.
    testing::WriteText(workspace_ / "tunegrab.log",
                       record("evil.mp3", "../..", "kuwo") + record("evil.mp3", "/tmp", "kuwo") +
                           record("../evil.mp3", ".", "kuwo") + record("ok.mp3", ".", "spotify") +
                           record("ok.mp3", "A/B", "kuwo"));
    const auto result = Run({"-retry-failed"});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    // Refused records are not part of the total and do not count as failures: five records, report
    // of 1, 1, 0, 0, and exit status 0.
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("A/B/ok.mp3"), Track(5, "Five").body);
    for (const std::string because :
         {"record 1 (evil.mp3) is left out: its directory leads out of the download directory",
          "record 2 (evil.mp3) is left out: its directory is not relative",
          "record 3 (../evil.mp3) is left out: its name is no plain file name",
          "record 4 (ok.mp3) is left out: it names no known service"}) {
        EXPECT_THAT(result.standard_error, HasSubstr("[WARN] tunegrab.log: " + because));
    }
    // Where the first record would have landed: downloads/../.. is the parent of the workspace.
    EXPECT_FALSE(fs::exists(workspace_.path().parent_path() / "evil.mp3"));

    // A log that is not complete JSON stops the run with status 1, unlike a single unsuitable
    // record, which is just left out. With no log at all there is nothing to do, and that counts
    // as success.
    testing::WriteText(workspace_ / "tunegrab.log", "{\"name\": ");
    const auto broken = Run({"-retry-failed"});
    EXPECT_EQ(broken.exit_status, 1);
    EXPECT_THAT(broken.standard_error, HasSubstr("[FATAL] Retry failed downloads: read "));
    fs::remove(workspace_ / "tunegrab.log");
    const auto nothing = Run({"-retry-failed"});
    EXPECT_EQ(nothing.exit_status, 0);
    EXPECT_THAT(nothing.standard_error, HasSubstr("[INFO] nothing to retry"));
}

TEST_F(KuwoTest, OutputDirectoryTakesTheDownloadsAndOnlyThem) {
    kuwo_.SetAlbum("Mixed", {Track(1, "Fine"), Track(3, "Missing", FakeTrack::Media::kNotFound)});
    // Neither music nor here exists beforehand; the run creates both.
    const auto result = Run({"-o", "music/here", Address("/album_detail/1")});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(testing::TextOf(
                  testing::ReadText(workspace_ / "music/here/downloads/Mixed/Singer - Fine.mp3")),
              Track(1, "Fine").body);
    // The log and tunegrab.json stay in the working directory, which is where the retry tests have
    // -retry-failed find the log.
    EXPECT_TRUE(fs::exists(workspace_ / "tunegrab.log"));
    EXPECT_TRUE(fs::exists(workspace_ / "tunegrab.json"));
    EXPECT_FALSE(fs::exists(Downloads()));
}

// Kuwo today: the web address call answers an HTML page, so it is given up
// after its first answer and every song goes to the mobile call, whose
// placeholders and regional refusals are never taken for the song.
TEST_F(KuwoTest, TodaysAddressesComeFromTheMobileCall) {
    kuwo_.BehaveAsToday();
    // Three songs that give no usable address, then 37 that do, counting "Fine" and rids 5 to 40.
    // A good song costs one mobile call, a refused one three, one for each build: 37 + 3 * 3 = 46
    // calls, the sum checked below.
    std::vector<FakeTrack> tracks = {Track(1, "Fine"),
                                     Track(2, "Clip", FakeTrack::Media::kPlaceholder),
                                     Track(3, "Abroad", FakeTrack::Media::kRegion),
                                     Track(4, "Gone", FakeTrack::Media::kAddressError)};
    for (std::int64_t rid = 5; rid <= 40; ++rid)
        tracks.push_back(Track(rid, "Song " + std::to_string(rid)));
    kuwo_.SetAlbum("Today", tracks);
    // Holds the address answers back so that requests overlap; otherwise the limit of 16 might
    // never be put to the test.
    kuwo_.SetAddressDelay(std::chrono::milliseconds(20));
    const auto result = Run({"-n", "4", Address("/album_detail/1")});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    // All three refusals count as ignored, not as failures, since no transfer was tried for them.
    EXPECT_EQ(result.standard_output, testing::DownloadReport(40, 37, 0, 3) + testing::kSeeTheLog);
    EXPECT_EQ(Saved("Today/Singer - Fine.mp3"), Track(1, "Fine").body);
    EXPECT_EQ(Saved("Today/Singer - Song 40.mp3"), Track(40, "Song 40").body);
    EXPECT_FALSE(fs::exists(Downloads() / "Today" / "Singer - Clip.mp3"));
    EXPECT_THAT(result.standard_error,
                HasSubstr("cause: Kuwo offers only a placeholder for this song"));
    EXPECT_THAT(result.standard_error, HasSubstr("cause: 407: not available in this region"));
    EXPECT_THAT(result.standard_error,
                HasSubstr("Get song download url failed: 4: MobileURLRequest: GetSongURL api "
                          "status error: 404: music not found"));
    // The web call pays for its HTML answer once; the mobile one is asked
    // for every song, at most 16 at a time, and its "$" query is dropped.
    EXPECT_EQ(kuwo_.service().RequestsTo("/url").size(), 1u);
    // Songs that no build gives are asked of each of the three.
    EXPECT_EQ(kuwo_.service().RequestsTo("/mobi.s").size(), 40u + 3 * 2);
    EXPECT_LE(kuwo_.MostAddressRequestsInFlight(), 16);
    const auto asked = kuwo_.service().RequestsTo("/mobi.s").front();
    for (const std::string part : {"type=convert_url_with_sign", "br=128kmp3", "f=web",
                                   "source=kwplayer_ar_5.0.0.0_B_jiakong_vh.apk", "rid="}) {
        EXPECT_THAT(asked.target, HasSubstr(part));
    }
    for (const auto& media : kuwo_.service().RequestsTo("/media/1.mp3")) {
        EXPECT_EQ(media.target.find('?'), std::string::npos) << media.target;
    }
    const std::string log = testing::ReadText(workspace_ / "tunegrab.log");
    // Ignored songs differ in the log: the placeholder is recorded with its cause, while the song
    // that was not found is mentioned on standard error alone.
    EXPECT_THAT(log, HasSubstr("\"cause\": \"Kuwo offers only a placeholder for this song\""));
    EXPECT_THAT(log, Not(HasSubstr("Singer - Gone.mp3")));
}

// Kuwo's web catalogue asks for a token today, and where it refuses that
// too, each page is read from wapi instead, every page of it.
TEST_F(KuwoTest, TodaysCatalogueComesFromWapiPageByPage) {
    kuwo_.BehaveAsToday();
    std::vector<FakeTrack> tracks;
    // At 100 songs a page, 250 make two full pages and one of 50, so both a full page and a short
    // last one are covered.
    for (std::int64_t rid = 1; rid <= 250; ++rid) {
        tracks.push_back(Track(rid, "Song " + std::to_string(rid)));
    }
    kuwo_.SetPlaylist("Long", tracks);
    const auto result = Run({"-n", "16", Address("/playlist_detail/9")});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, testing::DownloadReport(250, 250, 0, 0));
    EXPECT_EQ(Saved("Long/Singer - Song 250.mp3"), Track(250, "Song 250").body);
    // Once as it always was, once with the token: both refused.
    EXPECT_EQ(kuwo_.service().RequestsTo("/api/www/playlist/playListInfo").size(), 2u);
    // The front page is where the token comes from; one visit is enough for the run.
    EXPECT_EQ(kuwo_.service().RequestsTo("/").size(), 1u);
    const auto pages = kuwo_.wapi().RequestsTo("/api/www/playlist/playListInfo");
    // Indexing pages[2] below needs three entries. Exactly three also means that no empty fourth
    // page was asked for after the short one.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_THAT(pages[2].target, HasSubstr("pn=3"));
    EXPECT_THAT(pages[2].target, HasSubstr("rn=100"));
    EXPECT_THAT(pages[2].target, HasSubstr("pid=9"));
    EXPECT_LE(kuwo_.MostAddressRequestsInFlight(), 16);

    // The other pages the same way.
    kuwo_.SetSong(Track(7, "Seven"));
    EXPECT_EQ(Run({Address("/play_detail/7")}).standard_output,
              testing::DownloadReport(1, 1, 0, 0));
    // Artists use pages of 50, not the playlist's 100, on this route too.
    kuwo_.SetArtist("Someone", {Track(8, "Eight"), Track(9, "Nine")});
    EXPECT_EQ(Run({Address("/singer_detail/5")}).standard_output,
              testing::DownloadReport(2, 2, 0, 0));
    EXPECT_EQ(Saved("Someone/Singer - Nine.mp3"), Track(9, "Nine").body);
    EXPECT_THAT(kuwo_.wapi().RequestsTo("/api/www/artist/artistMusic").at(0).target,
                HasSubstr("rn=50"));
}

// An album of 20 ends up as tagged files with the album's cover in each,
// fetched once; "&" parts the singers.
TEST_F(KuwoTest, AnAlbumBecomesTaggedFilesWithOneCover) {
    // A service of its own for pictures, so that cover requests are counted apart from the music
    // service's.
    testing::FakeService images;
    // The picture's length is given as 14, the 4 leading bytes and the 10 characters of " the
    // cover", so the string does not depend on a terminator.
    images.Route("GET", "/star/albumcover/500/cover.jpg",
                 [](const httplib::Request&, httplib::Response& r) {
                     r.set_content(std::string("\xFF\xD8\xFF\xE0 the cover", 14), "image/jpeg");
                 });
    std::vector<FakeTrack> tracks;
    for (int i = 1; i <= 20; ++i) {
        FakeTrack track = Track(100 + i, "Song " + std::to_string(i));
        track.artist = "One&Two";
        track.albumpic = images.Url("/star/albumcover/500/cover.jpg");
        tracks.push_back(track);
    }
    kuwo_.SetAlbum("Twenty", tracks);
    // Eight tasks need the same cover at about the same time. The single request below shows that
    // they share one download instead of fetching it 20 times.
    const auto result = Run({"-n", "8", Address("/album_detail/20")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(20, 20, 0, 0))
        << result.standard_error;
    EXPECT_EQ(images.RequestsTo("/star/albumcover/500/cover.jpg").size(), 1u);
    for (int i = 1; i <= 20; ++i) {
        const fs::path path =
            Downloads() / "Twenty" / ("One&Two - Song " + std::to_string(i) + ".mp3");
        TagLib::MPEG::File file(path.c_str());
        // The tag pointer is used on the next line, so a file without a tag must end the test
        // here.
        ASSERT_NE(file.ID3v2Tag(), nullptr) << path;
        const auto& frames = file.ID3v2Tag()->frameListMap();
        ASSERT_TRUE(frames.contains("APIC")) << path;
        EXPECT_EQ(frames["APIC"].size(), 1u);
        // TPE1 is the ID3v2 frame for the performers. The file name keeps "One&Two" as written,
        // while the tag holds two separate values, which players can list as two artists.
        const auto* artists =
            dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frames["TPE1"].front());
        ASSERT_NE(artists, nullptr);
        EXPECT_EQ(artists->fieldList().size(), 2u);  // "One", "Two"
    }
    images.Stop();
}

// Above the standard quality the mobile call is asked for its bitrate; the
// file takes the format that came, and a lower bitrate is said, not refused.
TEST_F(KuwoTest, QualityGoesToTheMobileCall) {
    kuwo_.SetSong(Track(3, "Three"));
    kuwo_.BehaveAsToday();
    // The saved name ends in .flac because that is the format that came, so the extension cannot
    // be assumed from the type of address.
    const auto lossless = Run({"-quality", "lossless", Address("/play_detail/3")});
    EXPECT_EQ(lossless.standard_output, testing::DownloadReport(1, 1, 0, 0))
        << lossless.standard_error;
    EXPECT_EQ(Saved("Singer - Three.flac"), Track(3, "Three").body);
    EXPECT_TRUE(kuwo_.service().RequestsTo("/url").empty());  // the web call has no FLAC
    // The list covers all runs of the test, so back() is the latest request, here the lossless
    // run's.
    EXPECT_THAT(kuwo_.service().RequestsTo("/mobi.s").back().target, HasSubstr("br=2000kflac"));
    // No -f is given and a .flac of this song is already there, yet the report shows a success:
    // the copy from the lossless run does not count as already downloaded here.
    const auto exhigh = Run({"-v", "-quality", "exhigh", Address("/play_detail/3")});
    EXPECT_EQ(exhigh.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_THAT(exhigh.standard_error,
                HasSubstr("MobileURLRequest: 3 comes at 128 kbit/s, not the 320 asked for"));
    EXPECT_THAT(kuwo_.service().RequestsTo("/mobi.s").back().target, HasSubstr("br=320kmp3"));
}

// Where the web catalogue takes the token of its front page, that is the
// route: the cookie, the Secret made from it, the player's query.
TEST_F(KuwoTest, TheWebCatalogueWithItsToken) {
    kuwo_.BehaveAsToday();
    // Lets the front page's token count, where the page-by-page test above has it refused.
    kuwo_.AcceptTokens();
    kuwo_.SetAlbum("Signed", {Track(1, "One"), Track(2, "Two")});
    const auto result = Run({Address("/album_detail/3")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(2, 2, 0, 0)) << result.standard_error;
    const auto asked = kuwo_.service().RequestsTo("/api/www/album/albumInfo");
    ASSERT_EQ(asked.size(), 2u);  // without the token, then with it
    EXPECT_FALSE(asked[1].Header("Secret").empty());
    EXPECT_THAT(asked[1].target, HasSubstr("httpsStatus=1"));
    EXPECT_THAT(asked[1].target, HasSubstr("reqId="));
    EXPECT_THAT(asked[1].target, HasSubstr("albumId=3"));
    // The fallback must stay unused once the token has worked; both routes would give the same
    // files, so the requests alone show which one was taken.
    EXPECT_TRUE(kuwo_.wapi().RequestsTo("/api/www/album/albumInfo").empty());
}

TEST_F(KuwoTest, BodyWithoutLengthIsCompleteWhenItArrivesWhole) {
    // Chunked, the body announces no length, so there is no size to compare with. The end of the
    // chunks marks it as whole, and it must not be taken for a cut transfer.
    kuwo_.SetSong(Track(9, "Chunked", FakeTrack::Media::kChunked));
    const auto result = Run({Address("/play_detail/9")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("Singer - Chunked.mp3"), Track(9, "Chunked").body);
}

TEST_F(KuwoTest, ExistingFilesAreKeptUnlessOverwritingAndNeverLostToAFailure) {
    kuwo_.SetSong(Track(5, "Kept"));
    fs::create_directories(Downloads());
    // Text unlike the track's body, so the checks below can tell which of the two is on disk.
    testing::WriteText(Downloads() / "Singer - Kept.mp3", "earlier copy");

    const auto skipped = Run({Address("/play_detail/5")});
    EXPECT_EQ(skipped.standard_output, testing::DownloadReport(1, 0, 0, 1));
    EXPECT_THAT(skipped.standard_error,
                HasSubstr("[WARN] Download interrupt: already downloaded\n"));
    EXPECT_THAT(skipped.standard_error, HasSubstr("[WARN] file: Singer - Kept.mp3\n"));
    EXPECT_EQ(Saved("Singer - Kept.mp3"), "earlier copy");
    EXPECT_TRUE(kuwo_.service().RequestsTo("/media/5.mp3").empty());
    // What is on disk needs no address either.
    EXPECT_TRUE(kuwo_.service().RequestsTo("/url").empty());

    kuwo_.SetSong(Track(5, "Kept", FakeTrack::Media::kCutShort));
    // Overwriting is asked for but the transfer breaks halfway. The earlier copy survives, which
    // requires the new data to be collected elsewhere and put in place when it is complete.
    const auto failed = Run({"-f", Address("/play_detail/5")});
    EXPECT_EQ(failed.standard_output, testing::DownloadReport(1, 0, 1, 0) + testing::kSeeTheLog);
    EXPECT_EQ(Saved("Singer - Kept.mp3"), "earlier copy");

    kuwo_.SetSong(Track(5, "Kept"));
    // The same command with a track served whole does replace the copy, so -f is shown to work and
    // not just to keep files.
    EXPECT_EQ(Run({"-f", Address("/play_detail/5")}).standard_output,
              testing::DownloadReport(1, 1, 0, 0));
    EXPECT_EQ(Saved("Singer - Kept.mp3"), Track(5, "Kept").body);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(KuwoTest, CatalogueErrorsAreFatal) {
    struct Case {
        std::string answer;
        std::string fatal;
    };
    // In turn: a code of the wrong type, a string where a number is expected; an error code with
    // its message; a list holding nothing but null, which counts as empty; and an answer that is
    // not JSON.
    const std::vector<Case> cases = {
        {R"({"code": "200", "data": {}})",
         "[FATAL] AlbumRequest: GetAlbum api request error: json: field \"code\""},
        {R"({"code": 500, "msg": "busy"})",
         "[FATAL] AlbumRequest: GetAlbum api status error: 500: busy"},
        {R"({"code": 200, "data": {"album": "Empty", "musicList": [null]}})",
         "[FATAL] AlbumRequest: empty album data"},
        {"<html>", "[FATAL] AlbumRequest: GetAlbum api request error: json:"},
    };
    for (const Case& c : cases) {
        kuwo_.SetAnswer("/api/www/album/albumInfo", c.answer);
        const auto result = Run({Address("/album_detail/3")});
        EXPECT_EQ(result.exit_status, 1) << c.answer;
        EXPECT_THAT(result.standard_error, HasSubstr(c.fatal)) << c.answer;
        // A fatal error comes before the report, so standard output stays empty.
        EXPECT_EQ(result.standard_output, "");
    }
    // The host is right, but the page is of a kind that is not downloaded, so the address itself
    // is refused.
    EXPECT_THAT(Run({Address("/mvplay/3")}).standard_error,
                HasSubstr("[FATAL] invalid kuwo music address"));
    kuwo_.SetAnswer("/api/www/music/musicInfo", R"({"code": 200, "msg": "success"})");
    EXPECT_THAT(Run({Address("/play_detail/3")}).standard_error,
                HasSubstr("[FATAL] SongRequest: empty song data"));
}

TEST_F(KuwoTest, SeventeenSongsNeverMoreThanSixteenAddressRequestsAndInOrder) {
    std::vector<FakeTrack> tracks;
    // One song more than the limit of 16, the smallest album that can show it being exceeded.
    for (int rid = 1; rid <= 17; ++rid) tracks.push_back(Track(rid, "Song " + std::to_string(rid)));
    kuwo_.SetAlbum("Many", tracks);
    // A tenth of a second for each answer makes the lookups pile up, which both bounds below need.
    kuwo_.SetAddressDelay(std::chrono::milliseconds(100));
    const auto result = Run({Address("/album_detail/17")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(17, 17, 0, 0));
    EXPECT_LE(kuwo_.MostAddressRequestsInFlight(), 16);
    // Downloads run one at a time here, but addresses are still looked up side by side; a maximum
    // of 1 would mean that they were not.
    EXPECT_GE(kuwo_.MostAddressRequestsInFlight(), 2);
    // Serial downloads follow the answer's order.
    const auto media = kuwo_.service().Requests();
    std::vector<std::string> order;
    for (const auto& request : media) {
        if (request.path.starts_with("/media/")) order.push_back(request.path);
    }
    // Exactly one media request a track, and a guard for the indexing below, where rid 1 is at
    // index 0.
    ASSERT_EQ(order.size(), 17u);
    for (int rid = 1; rid <= 17; ++rid)
        EXPECT_EQ(order[rid - 1], "/media/" + std::to_string(rid) + ".mp3");
}

// An interrupted run leaves nothing half-written, and says how far it got
// and what to do, on a line of its own.
TEST_F(KuwoTest, InterruptedRunLeavesNoPartialFile) {
    // One track that completes and three whose transfer stalls, so the run is certain to be in the
    // middle of something when the signal comes.
    std::vector<FakeTrack> tracks = {Track(1, "Quick")};
    for (int rid = 2; rid <= 4; ++rid) {
        tracks.push_back(Track(rid, "Slow " + std::to_string(rid), FakeTrack::Media::kStalled));
    }
    kuwo_.SetAlbum("Stalled", tracks);
    for (const auto& [signal, tasks] : {std::pair{SIGINT, "1"}, {SIGTERM, "4"}}) {
        // The first pass saves the quick track; it has to be fetched again for "1 of 4" to hold in
        // the second.
        fs::remove_all(Downloads());
        testing::ProgramRun run;
        run.arguments = {"-n", tasks, Address("/album_detail/1")};
        run.working_directory = workspace_.path();
        run.environment = kuwo_.Environment();
        // Long enough for the quick track to be saved first. If it were too short, the check for
        // that file would fail.
        run.signal_after = std::chrono::milliseconds(1500);
        run.signal = signal;
        const auto result = testing::RunProgram(testing::ProgramPath(), run);
        // The usual shell convention for a program ended by a signal: 130 for SIGINT (2) and 143
        // for SIGTERM (15).
        EXPECT_EQ(result.exit_status, 128 + signal);
        EXPECT_TRUE(Leftovers().empty());
        EXPECT_TRUE(fs::exists(Downloads() / "Stalled/Singer - Quick.mp3"));
        // Skips the first track, the one that is expected to be there.
        for (const FakeTrack& track : std::span(tracks).subspan(1)) {
            EXPECT_FALSE(fs::exists(Downloads() / "Stalled" / ("Singer - " + track.name + ".mp3")));
        }
        EXPECT_THAT(result.standard_error,
                    ::testing::EndsWith("\ninterrupted: 1 of 4 tracks done; run the same command "
                                        "again to continue\n"));
    }
}

// The mobile call's player builds in turn: one that no longer answers is
// given up for the rest of the run, the next that answers kept; a setting
// names one build alone. A clip far shorter than the song is a placeholder,
// never fetched.
TEST_F(KuwoTest, MobileBuildsInTurnAndPlaceholdersByLength) {
    kuwo_.BehaveAsToday();
    kuwo_.SetDeadSources({"kwplayer_ar_5.0.0.0_B_jiakong_vh.apk"});
    FakeTrack voice = Track(3, "Voice", FakeTrack::Media::kShortClip);
    // The song claims 240 seconds while the clip offered is far shorter, which is what marks it as
    // a placeholder. Set before the track is copied into the vector, as a later change would not
    // reach the copy.
    voice.seconds = 240;
    std::vector<FakeTrack> tracks = {Track(1, "One"), Track(2, "Two"), voice};
    // A short song whose audio is just as short must still be accepted: what counts is the clip
    // against the stated length, not a fixed minimum.
    tracks[0].seconds = 2;  // as long as the fake's audio
    kuwo_.SetAlbum("Builds", tracks);
    const auto result = Run({"-n", "1", Address("/album_detail/1")});
    EXPECT_EQ(result.standard_output, testing::DownloadReport(3, 2, 0, 1) + testing::kSeeTheLog)
        << result.standard_error;
    EXPECT_THAT(result.standard_error,
                HasSubstr("cause: Kuwo offers only a placeholder for this song"));
    // The clip is recognised before any of its audio is requested.
    EXPECT_TRUE(kuwo_.service().RequestsTo("/media/3.mp3").empty());
    std::map<std::string, int> asked;
    for (const auto& request : kuwo_.service().RequestsTo("/mobi.s")) {
        for (const std::string build : {"5.0.0.0", "car_ar_6.0.0.9", "5.1.0.0"}) {
            if (request.target.find(build) != std::string::npos) ++asked[build];
        }
        if (request.target.find("car_ar_6.0.0.9") != std::string::npos) {
            EXPECT_THAT(request.target, HasSubstr("from=PC"));
        }
    }
    // The dead build once; the car player for every song after; the
    // placeholder also of the last build.
    EXPECT_EQ(asked["5.0.0.0"], 1);
    // One call for each of the three songs. Together with one to the dead build and one to the
    // last build for the placeholder, that makes five in all.
    EXPECT_EQ(asked["car_ar_6.0.0.9"], 3);
    EXPECT_EQ(asked["5.1.0.0"], 1);

    // The list still holds the first run's requests, so the second run's begin at this index.
    const std::size_t before = kuwo_.service().RequestsTo("/mobi.s").size();
    environment_["TUNEGRAB_KUWO_MOBILE_SOURCE"] = "kwplayer_ar_9.9_x.apk";
    // Two of the songs are already on disk and would be skipped without an address lookup; -f
    // makes the run ask for all three.
    EXPECT_EQ(Run({"-f", Address("/album_detail/1")}).exit_status, 0);
    const auto requests = kuwo_.service().RequestsTo("/mobi.s");
    // Exactly three more: with a build named, the refused song is not asked of any other build.
    ASSERT_EQ(requests.size(), before + 3);
    for (std::size_t i = before; i < requests.size(); ++i) {
        EXPECT_THAT(requests[i].target, HasSubstr("source=kwplayer_ar_9.9_x.apk"));
    }
}

// -check runs every route of every step with the known song (and the
// playlist, where one is set), fetches the first bytes of the song's track,
// prints a row a route and saves nothing; it fails where a step has no
// route that answers.
TEST_F(KuwoTest, TheCheckSaysWhichRoutesAnswer) {
    kuwo_.BehaveAsToday();
    kuwo_.SetSong(Track(7, "Checked"));
    // The check needs a song known to exist, here the one the fake was just given.
    environment_["TUNEGRAB_KUWO_CHECK_SONG"] = "7";
    const auto healthy = Run({"-check", "kuwo"});
    EXPECT_EQ(healthy.exit_status, 0) << healthy.standard_output << healthy.standard_error;
    for (const std::string row : {"Kuwo      SongRequest: GetSong", "GetSongURL", "mobi.s 5.0.0.0",
                                  "mobi.s 5.1.0.0", "song page 7", "TrackRequest: first bytes"}) {
        EXPECT_THAT(healthy.standard_output, HasSubstr(row));
    }
    // A route that no longer answers is shown but does not fail the check as long as another route
    // serves the same step, so the status above is still 0.
    EXPECT_THAT(healthy.standard_output, HasSubstr(" gone "));  // the web address call
    EXPECT_THAT(healthy.standard_output, Not(HasSubstr("NetEase")));
    EXPECT_FALSE(fs::exists(Downloads()));
    // A check leaves no trace in the working directory, not even the tunegrab.json that a download
    // run writes.
    EXPECT_FALSE(fs::exists(workspace_ / "tunegrab.json"));
    EXPECT_THAT(healthy.standard_output,
                HasSubstr("no public playlist known: set its CHECK_PLAYLIST variable"));

    // A playlist set joins the check: its steps' routes become rows too.
    kuwo_.SetPlaylist("Checked list", {Track(8, "Listed")});
    // The song variable from above stays set, so this run checks both the song and the playlist.
    environment_["TUNEGRAB_KUWO_CHECK_PLAYLIST"] = "5";
    const auto listed = Run({"-check", "kuwo"});
    EXPECT_EQ(listed.exit_status, 0) << listed.standard_output << listed.standard_error;
    EXPECT_THAT(listed.standard_output, HasSubstr("PlaylistRequest"));
    EXPECT_THAT(listed.standard_output, HasSubstr("playlist page 5"));
    EXPECT_FALSE(fs::exists(Downloads()));

    // With all three builds dead and the web call gone, no route is left that gives an address.
    // The step fails, and with it the check.
    kuwo_.SetDeadSources({"kwplayer_ar_5.0.0.0_B_jiakong_vh.apk",
                          "kwplayercar_ar_6.0.0.9_B_jiakong_vh.apk",
                          "kwplayer_ar_5.1.0.0_B_jiakong_vh.apk"});
    const auto broken = Run({"-check", "kuwo"});
    EXPECT_EQ(broken.exit_status, 1) << broken.standard_output;
    EXPECT_THAT(broken.standard_output, HasSubstr("no track with an address"));
    // An unknown service name is a mistake in the command, status 2, as opposed to status 1 for a
    // check that ran and failed.
    EXPECT_EQ(Run({"-check", "spotify"}).exit_status, 2);
}

}  // namespace
}  // namespace tunegrab
