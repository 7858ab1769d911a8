// The built program under faults of the disk, the file system, the network
// and the user: whatever happens, it says what went wrong, counts every
// track once, never leaves a partial file under a track's name and never
// leaves a temporary file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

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
using Media = FakeTrack::Media;
namespace fs = std::filesystem;

// Follows the report on standard output when the run wrote a failure log. Runs without failed
// tracks, or unable to write the log, are compared without it.
const std::string& kSeeMore = testing::kSeeTheLog;

FakeTrack Track(std::int64_t rid, std::string name, Media media = Media::kServed,
                std::size_t size = 20'000) {
    // The body repeats one letter picked by rid: 1 gives 'b', 2 gives 'c', and 27 gives 'b' again.
    // Tracks with nearby ids thus differ in content, and bytes from the wrong track show up in a
    // comparison.
    return {rid, std::move(name), "Singer", std::string(size, static_cast<char>('a' + rid % 26)),
            media};
}

// The line that follows the first line ending in `end`; empty if none does.
std::string LineAfter(const std::string& text, const std::string& end) {
    // The newline is part of the search so that the text matches only where a line ends.
    const std::size_t at = text.find(end + "\n");
    if (at == std::string::npos) return "";
    const std::size_t next = at + end.size() + 1;
    // For a last line without a newline, find gives npos; the count is then huge and substr stops
    // at the end of the text.
    return text.substr(next, text.find('\n', next) - next);
}

std::string FileName(const FakeTrack& track) { return track.artist + " - " + track.name + ".mp3"; }

// Each test gets its own workspace and its own fake Kuwo server. Invocation points the program at
// both; Run starts it as it stands, while tests that need a limit, a signal or another user change
// the Invocation first and call RunProgram themselves.
class FaultTest : public ::testing::Test {
protected:
    testing::ProgramRun Invocation(std::vector<std::string> arguments) const {
        testing::ProgramRun run;
        run.arguments = std::move(arguments);
        run.working_directory = workspace_.path();
        run.environment = kuwo_.Environment();
        return run;
    }
    testing::ProgramResult Run(std::vector<std::string> arguments) const {
        return testing::RunProgram(testing::ProgramPath(), Invocation(std::move(arguments)));
    }
    std::string Album() const { return "http://" + kuwo_.Host() + "/album_detail/1"; }
    std::string Song() const { return "http://" + kuwo_.Host() + "/play_detail/1"; }
    fs::path Downloads() const { return workspace_ / "downloads"; }

    // Hands the workspace and the download directory to the user of an
    // unprivileged run.
    void GiveAwayWorkspace() const {
        // The directories must exist before chown, and chown to another user needs privilege, so
        // tests call WhyNoUnprivilegedRun first and skip if it gives a reason. Files already in
        // the workspace keep their owner. ASSERT_EQ returns from this helper only; the calling
        // test goes on with a recorded failure.
        const auto nobody = testing::UnprivilegedIdentity();
        fs::create_directories(Downloads());
        for (const fs::path& path : {workspace_.path(), Downloads()}) {
            ASSERT_EQ(::chown(path.c_str(), nobody.user, nobody.group), 0);
            fs::permissions(path, fs::perms(0755));
        }
    }

    // Temporary files anywhere under the workspace.
    std::vector<std::string> Leftovers() const {
        return testing::TemporaryFilesUnder(workspace_.path());
    }

    // The failure log, entry by entry: file name → reason.
    std::multimap<std::string, std::string> LoggedFailures() const {
        std::multimap<std::string, std::string> entries;
        const std::string log = testing::ReadText(workspace_ / "tunegrab.log");
        // Plain text search, not a JSON parser: it relies on the exact spacing, on name coming
        // before reason in an entry, and on values without escaped quotes. The offsets 9 and 11
        // are the lengths of the two search strings, opening quote of the value included.
        for (std::size_t at = 0; (at = log.find("\"name\": \"", at)) != std::string::npos;) {
            at += 9;
            const std::string name = log.substr(at, log.find('"', at) - at);
            const std::size_t reason = log.find("\"reason\": \"", at) + 11;
            entries.emplace(name, log.substr(reason, log.find('"', reason) - reason));
        }
        return entries;
    }

    // Every track file is complete, and the failed ones are absent.
    void ExpectOnDisk(const fs::path& directory, const std::vector<FakeTrack>& tracks,
                      const std::set<std::string>& failed) const {
        for (const FakeTrack& track : tracks) {
            const fs::path path = directory / FileName(track);
            if (failed.contains(FileName(track))) {
                std::error_code unused;  // a name too long to exist
                // The overload with an error code is needed: the throwing one would end the test
                // with an exception on a name over the length limit.
                EXPECT_FALSE(fs::exists(path, unused)) << path;
            } else {
                EXPECT_EQ(testing::TextOf(testing::ReadText(path)), track.body) << path;
            }
        }
    }

    testing::TempDir workspace_;
    testing::FakeKuwo kuwo_;
};

TEST_F(FaultTest, DiskFillingUpEndsTheTrackNotTheRun) {
    const std::vector<FakeTrack> tracks = {Track(1, "Small", Media::kServed, 10'000),
                                           Track(2, "Big", Media::kServed, 400'000)};
    kuwo_.SetAlbum("Full", tracks);
    for (const std::string tasks : {"1", "2"}) {
        SCOPED_TRACE(tasks);
        fs::remove_all(Downloads());
        auto run = Invocation({"-n", tasks, Album()});
        // A limit on file size takes the place of a full disk: 10,000 bytes fit under 100,000 and
        // 400,000 do not, so only Big fails.
        run.file_size_limit = 100'000;
        const auto result = testing::RunProgram(testing::ProgramPath(), run);
        EXPECT_EQ(result.exit_status, 0) << result.standard_error;
        // The arguments count all tracks, then those downloaded, failed and already present: 2 = 1
        // + 1 + 0. A failed track does not change the exit status.
        EXPECT_EQ(result.standard_output, testing::DownloadReport(2, 1, 1, 0) + kSeeMore);
        EXPECT_THAT(result.standard_error, HasSubstr("file transfer exception"));
        // The log of the first round is not removed, so a single entry in the second requires that
        // a run replaces the old log.
        EXPECT_EQ(LoggedFailures(), (std::multimap<std::string, std::string>{
                                        {"Singer - Big.mp3", "file transfer exception"}}));
        ExpectOnDisk(Downloads() / "Full", tracks, {"Singer - Big.mp3"});
        EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
    }
}

TEST_F(FaultTest, DirectoriesThatCannotBeMadeAndFilesThatCannotBeCreated) {
    if (auto why = testing::WhyNoUnprivilegedRun(workspace_.path())) GTEST_SKIP() << *why;
    // arrange runs after the clean-up of the previous case and builds the obstacle; reason is the
    // short text in the error line and the log, cause the system's explanation on the line after.
    struct Case {
        std::string what;
        std::function<void()> arrange;
        std::vector<std::string> arguments;
        bool unprivileged = false;
        std::string reason;
        std::string cause;  // its end; the path before it is the workspace's
    };
    const std::vector<Case> cases = {
        {"a file where downloads belongs",
         [&] { testing::WriteText(Downloads(), "not a directory"); },
         {Song()},
         false,
         "build path exception",
         "mkdir " + Downloads().string() + ": Not a directory"},
        {"a file where the album's directory belongs",
         [&] {
             fs::create_directories(Downloads());
             testing::WriteText(Downloads() / "Album", "not a directory");
         },
         {Album()},
         false,
         "build path exception",
         "mkdir " + (Downloads() / "Album").string() + ": Not a directory"},
        {"no write permission for the album's directory",
         [&] {
             GiveAwayWorkspace();
             // Has to follow GiveAwayWorkspace, which sets 0755. The run is unprivileged because
             // root ignores permission bits and would create the directory regardless.
             fs::permissions(Downloads(), fs::perms(0555));
         },
         {Album()},
         true,
         "build path exception",
         "mkdir " + (Downloads() / "Album").string() + ": Permission denied"},
        {"no write permission for the file",
         [&] {
             GiveAwayWorkspace();
             // Same obstacle, but a single song goes straight into downloads: no directory has to
             // be made, so the first thing to fail is creating the file.
             fs::permissions(Downloads(), fs::perms(0555));
         },
         {Song()},
         true,
         "build file exception",
         ": Permission denied"},
        {"a directory where the file belongs",
         [&] { fs::create_directories(Downloads() / "Album" / "Singer - Track.mp3" / "inside"); },
         {"-f", Album()},
         false,
         "build file exception",
         "open " + (Downloads() / "Album" / "Singer - Track.mp3").string() + ": Is a directory"},
    };
    const FakeTrack track = Track(1, "Track");
    kuwo_.SetSong(track);
    kuwo_.SetAlbum("Album", {track});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code absent;
        // The case before may have left mode 0555. In the first pass downloads does not exist yet,
        // and the error code keeps that from throwing.
        fs::permissions(Downloads(), fs::perms(0755), absent);
        fs::remove_all(Downloads());
        fs::remove(workspace_ / "tunegrab.log");
        c.arrange();
        auto run = Invocation(c.arguments);
        run.unprivileged = c.unprivileged;
        const auto result = testing::RunProgram(testing::ProgramPath(), run);
        EXPECT_EQ(result.exit_status, 0) << result.standard_error;
        EXPECT_EQ(result.standard_output, testing::DownloadReport(1, 0, 1, 0) + kSeeMore);
        EXPECT_THAT(LineAfter(result.standard_error, "[ERROR] Download error: " + c.reason),
                    AllOf(HasSubstr("[ERROR] cause: "), ::testing::EndsWith(c.cause)));
        // A cause starting with a colon lacks its path, so it cannot be matched right after the
        // opening quote; for that case only the presence of the field is checked.
        EXPECT_THAT(testing::ReadText(workspace_ / "tunegrab.log"),
                    HasSubstr("\"cause\": \"" + (c.cause.starts_with(":") ? "" : c.cause)));
        EXPECT_EQ(LoggedFailures(),
                  (std::multimap<std::string, std::string>{{"Singer - Track.mp3", c.reason}}));
        EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
    }
}

// Song and album names longer than a directory entry may be are cut to
// fit, at a character boundary, the extension kept; names that fit, even
// without room for the temporary suffix, are written as they are.
TEST_F(FaultTest, NamesLongerThanTheFileSystemTakesAreShortenedToFit) {
    // A 254-byte file name: it fits, though not with the temporary suffix.
    std::string fits = "F";
    for (int i = 0; i < 80; ++i) fits += "\xe6\xad\x8c";
    std::string album;
    for (int i = 0; i < 100; ++i) album += "\xe4\xb8\x93";  // 300 bytes
    const std::vector<FakeTrack> tracks = {Track(1, std::string(250, 'L')), Track(2, fits),
                                           Track(3, "Short")};
    kuwo_.SetAlbum(album, tracks);
    // "Singer - " and 250 letters are 259 bytes before ".mp3": 8 letters go.
    const std::string shortened = "Singer - " + std::string(242, 'L') + ".mp3";
    const fs::path directory = Downloads() / album.substr(0, 85 * 3);
    for (const std::string tasks : {"1", "3"}) {
        SCOPED_TRACE(tasks);
        fs::remove_all(Downloads());
        const auto result = Run({"-v", "-n", tasks, Album()});
        EXPECT_EQ(result.exit_status, 0) << result.standard_error;
        EXPECT_EQ(result.standard_output, testing::DownloadReport(3, 3, 0, 0))
            << result.standard_error;
        EXPECT_EQ(testing::TextOf(testing::ReadText(directory / shortened)), tracks[0].body);
        ExpectOnDisk(directory, {tracks[1], tracks[2]}, {});
        EXPECT_THAT(result.standard_error, HasSubstr("is longer than the file system takes"));
        EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
    }
}

// The name of a path's last element.
std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

// What a syscall trace line (strace -y) says: the call, and the path of its
// file descriptor or the last path it names.
struct TracedCall {
    std::string call;  // "fsync", "rename", ...
    std::string fd_path;
    std::string from;  // a rename's
    std::string to;
};

std::optional<TracedCall> ReadTraceLine(std::string line) {
    // Each line opens with the thread's id, padded to the widest one's.
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) != 0) {
        line = line.substr(std::min(line.find_first_not_of(' ', line.find(' ')), line.size()));
    }
    const std::size_t open = line.find('(');
    if (open == std::string::npos || line.starts_with("<...")) return std::nullopt;
    TracedCall traced{line.substr(0, open), "", "", ""};
    if (traced.call.find("sync") != std::string::npos) {
        // A name never holds '>': it is taken out of every name saved. A
        // call another thread's interrupted ends "<unfinished ...>".
        const std::size_t from = line.find('<', open);
        const std::size_t to = line.find('>', from);
        if (from == std::string::npos || to == std::string::npos) return std::nullopt;
        traced.fd_path = line.substr(from + 1, to - from - 1);
    } else if (traced.call.starts_with("rename")) {
        std::vector<std::string> quoted;
        for (std::size_t at = line.find('"'); at != std::string::npos;) {
            const std::size_t end = line.find('"', at + 1);
            if (end == std::string::npos) break;
            quoted.push_back(line.substr(at + 1, end - at - 1));
            at = line.find('"', end + 1);
        }
        if (quoted.size() < 2) return std::nullopt;
        traced.from = quoted.front();
        traced.to = quoted.back();
    }
    return traced;
}

// Every track is on the disk before it counts as saved: its bytes synced
// before the rename that gives it its name, and its directory synced after,
// so that neither a half-written file nor a lost rename can follow a crash.
// Watched as the kernel sees it, in a trace of the program's calls.
TEST_F(FaultTest, EveryTrackIsSyncedBeforeItsRenameAndItsDirectoryAfter) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    std::vector<FakeTrack> tracks;
    for (int i = 1; i <= 4; ++i) tracks.push_back(Track(i, "Track " + std::to_string(i)));
    kuwo_.SetAlbum("Album", tracks);
    const fs::path trace = workspace_ / "calls.trace";
    auto run = Invocation({"-f", "-y", "-qq", "-o", trace.string(), "-e",
                           "trace=fsync,fdatasync,rename,renameat,renameat2",
                           testing::ProgramPath().string(), "-n", "2", Album()});
    // The leak checker would trace the program itself, which strace does.
    const char* asan = std::getenv("ASAN_OPTIONS");
    run.environment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + " detect_leaks=0";
    const auto result = testing::RunProgram("/usr/bin/strace", run);
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    ASSERT_EQ(result.standard_output, testing::DownloadReport(4, 4, 0, 0));
    std::vector<TracedCall> calls;
    std::istringstream lines(testing::ReadText(trace));
    for (std::string line; std::getline(lines, line);) {
        if (auto traced = ReadTraceLine(line)) calls.push_back(std::move(*traced));
    }
    for (const FakeTrack& track : tracks) {
        SCOPED_TRACE(FileName(track));
        const auto renamed = std::ranges::find_if(calls, [&](const TracedCall& call) {
            return call.call.starts_with("rename") && BaseName(call.to) == FileName(track);
        });
        ASSERT_NE(renamed, calls.end());
        const std::string temporary = BaseName(renamed->from);
        EXPECT_THAT(temporary, HasSubstr(".part-"));
        EXPECT_TRUE(std::any_of(calls.begin(), renamed, [&](const TracedCall& call) {
            return call.call.find("sync") != std::string::npos &&
                   BaseName(call.fd_path) == temporary;
        })) << "no sync of " << temporary << " before its rename";
        EXPECT_TRUE(std::any_of(renamed, calls.end(), [&](const TracedCall& call) {
            return call.call.find("sync") != std::string::npos &&
                   fs::path(call.fd_path) == Downloads() / "Album";
        })) << "no sync of the album's directory after the rename";
    }
}

// Under a low limit of threads (ulimit -u) the run goes on with the
// threads it could start, or, where it cannot start the few it needs, ends
// saying so; it never aborts and never leaves a temporary file.
TEST_F(FaultTest, ALowLimitOfThreadsIsNoCrash) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the thread sanitizer's runtime needs threads of its own";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run the program as a user of its own";
    if (auto why = testing::WhyNoUnprivilegedRun(workspace_.path())) GTEST_SKIP() << *why;
    std::vector<FakeTrack> tracks;
    for (int i = 1; i <= 8; ++i) tracks.push_back(Track(i, "Track " + std::to_string(i)));
    kuwo_.SetAlbum("Album", tracks);
    const auto user = testing::LimitedIdentity();
    ASSERT_EQ(::chown(workspace_.path().c_str(), user.user, user.group), 0);
    // The main thread, the one that waits for signals, and one of the
    // transport: fewer cannot run at all.
    constexpr unsigned kFewestThatRun = 3;
    for (const unsigned limit : {1u, 2u, 3u, 4u, 6u, 12u}) {
        SCOPED_TRACE(limit);
        fs::remove_all(Downloads());
        auto run = Invocation({"-n", "16", Album()});
        run.thread_limit = limit;
        // The leak checker stops the world with a thread of its own.
        const char* asan = std::getenv("ASAN_OPTIONS");
        run.environment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + " detect_leaks=0";
        const auto result = testing::RunProgram(testing::ProgramPath(), run);
        EXPECT_EQ(result.signal, 0) << result.standard_error;
        if (limit < kFewestThatRun) {
            EXPECT_EQ(result.exit_status, 1) << result.standard_error;
            EXPECT_THAT(result.standard_error,
                        HasSubstr("cannot start a thread: Resource temporarily unavailable"));
            EXPECT_FALSE(fs::exists(Downloads() / "Album"));
        } else {
            EXPECT_EQ(result.exit_status, 0) << result.standard_error;
            EXPECT_EQ(result.standard_output, testing::DownloadReport(8, 8, 0, 0));
            ExpectOnDisk(Downloads() / "Album", tracks, {});
        }
        EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
    }
}

TEST_F(FaultTest, ReadOnlyWorkspaceStillDownloadsAndReports) {
    if (auto why = testing::WhyNoUnprivilegedRun(workspace_.path())) GTEST_SKIP() << *why;
    const std::vector<FakeTrack> tracks = {Track(1, "Fine"), Track(2, "Broken", Media::kCutShort)};
    kuwo_.SetAlbum("Album", tracks);
    const std::string stored = R"({"cookies": [{"Name": "MUSIC_U", "Value": "v"}]})";
    testing::WriteText(workspace_ / "tunegrab.json", stored);
    GiveAwayWorkspace();
    // Must come after GiveAwayWorkspace, which would put 0755 back. Only the workspace itself
    // becomes read-only; downloads stays writable for its new owner, so tracks can be saved while
    // the configuration and the log cannot.
    fs::permissions(workspace_.path(), fs::perms(0555));

    auto run = Invocation({"-n", "2", Album()});
    run.unprivileged = true;
    const auto result = testing::RunProgram(testing::ProgramPath(), run);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    // The failure log cannot be written, silently: no pointer to it.
    EXPECT_EQ(result.standard_output, testing::DownloadReport(2, 1, 1, 0));
    EXPECT_THAT(result.standard_error, HasSubstr("[ERROR] Save config failed: "));
    EXPECT_FALSE(fs::exists(workspace_ / "tunegrab.log"));
    EXPECT_EQ(testing::ReadText(workspace_ / "tunegrab.json"), stored);
    ExpectOnDisk(Downloads() / "Album", tracks, {"Singer - Broken.mp3"});
    EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

TEST_F(FaultTest, ThousandTracksWithATenthFailingInDifferentWays) {
    // The seed differs from run to run and is printed with a failure; putting it in here repeats
    // the same faults and bodies.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int kTracks = 1000;
    std::vector<int> order(kTracks);
    for (int i = 0; i < kTracks; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    // The first 100 entries of a shuffled list of distinct indices: exactly a tenth, with no index
    // drawn twice.
    const std::set<int> faulty(order.begin(), order.begin() + kTracks / 10);

    const Media faults[] = {Media::kReset, Media::kServerError, Media::kCutShort,
                            Media::kStallThenClose};
    std::vector<FakeTrack> tracks;
    std::set<std::string> failed;
    for (int i = 0; i < kTracks; ++i) {
        FakeTrack track = Track(i + 1, "Track " + std::to_string(i + 1));
        // Sizes run from 1,000 to 30,999 bytes. The random content replaces Track's single letter,
        // so a swapped or repeated block would show.
        track.body.resize(1'000 + random() % 30'000);
        for (char& byte : track.body) byte = static_cast<char>(random());
        if (faulty.contains(i)) {
            // failed grows by one with each faulty track, as the names are distinct, so its size
            // steps through the four faults in turn: 100 tracks give 25 of each.
            track.media = faults[failed.size() % std::size(faults)];
            failed.insert(FileName(track));
        }
        tracks.push_back(std::move(track));
    }
    kuwo_.SetAlbum("Thousand", tracks);

    auto run = Invocation({"-n", "16", Album()});
    run.time_limit = std::chrono::seconds(600);
    const auto result = testing::RunProgram(testing::ProgramPath(), run);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error.substr(0, 2000);
    EXPECT_EQ(result.standard_output,
              testing::DownloadReport(kTracks, kTracks - kTracks / 10, kTracks / 10, 0) + kSeeMore);
    const auto logged = LoggedFailures();
    // The set alone would hide a track logged twice, and the size alone a wrong name, so both are
    // compared.
    std::set<std::string> logged_names;
    for (const auto& [name, reason] : logged) logged_names.insert(name);
    EXPECT_EQ(logged.size(), failed.size());  // one entry per failed track
    EXPECT_EQ(logged_names, failed);
    ExpectOnDisk(Downloads() / "Thousand", tracks, failed);
    EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

TEST_F(FaultTest, TwoTracksWithOneTargetLeaveOneCompleteCopy) {
    // Equal artist and name give both tracks the path Singer - Twin.mp3, while the bodies are a
    // million 'b' and a million 'c'. A file mixed from two writers therefore equals neither.
    FakeTrack first = Track(1, "Twin", Media::kPaced, 1'000'000);
    FakeTrack second = Track(2, "Twin", Media::kPaced, 1'000'000);
    kuwo_.SetAlbum("Twins", {first, second});
    const auto result = Run({"-n", "2", Album()});
    EXPECT_EQ(result.exit_status, 0);
    // Both downloaded, or the second found the first one's file in place.
    EXPECT_THAT(result.standard_output, ::testing::AnyOf(testing::DownloadReport(2, 2, 0, 0),
                                                         testing::DownloadReport(2, 1, 0, 1)));
    EXPECT_FALSE(fs::exists(workspace_ / "tunegrab.log"));
    const std::string saved =
        testing::TextOf(testing::ReadText(Downloads() / "Twins" / "Singer - Twin.mp3"));
    EXPECT_TRUE(saved == first.body || saved == second.body);
    EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

TEST_F(FaultTest, InterruptsAtRandomMomentsLoseNothing) {
    std::vector<FakeTrack> tracks;
    for (int rid = 1; rid <= 6; ++rid) {
        tracks.push_back(Track(rid, "Song " + std::to_string(rid), Media::kPaced, 600'000));
    }
    kuwo_.SetAlbum("Interrupted", tracks);
    // The configuration as the program writes it, from one whole run.
    testing::WriteText(workspace_ / "tunegrab.json",
                       R"({"cookies": [{"Name": "MUSIC_U", "Value": "kept"}]})");
    // Brings tunegrab.json into the layout the program writes. Without this run, an interrupted
    // run that saves the configuration would change its bytes and fail the comparison below.
    // ASSERT stops here, since the later checks need a working download.
    const auto whole = Run({"-n", "6", Album()});
    ASSERT_EQ(whole.standard_output, testing::DownloadReport(6, 6, 0, 0)) << whole.standard_error;
    const std::string stored = testing::ReadText(workspace_ / "tunegrab.json");

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const std::string tasks : {"1", "3"}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                // Files of an earlier attempt would count as already present and spoil the
                // expected 6 of 6.
                fs::remove_all(Downloads());
                auto run = Invocation({"-n", tasks, Album()});
                run.signal = signal;
                run.signal_after = std::chrono::milliseconds(random() % 1200);
                SCOPED_TRACE("-n " + tasks + ", signal " + std::to_string(signal) + " after " +
                             std::to_string(run.signal_after->count()) + " ms");
                // The exit status 128 + signal follows the shell's convention: 130 for SIGINT (2),
                // 143 for SIGTERM (15). A process that the signal itself ended has no exit status
                // of its own, so that case is read from result.signal.
                const auto result = testing::RunProgram(testing::ProgramPath(), run);
                // Finished first, stopped by the program, or ended by the signal
                // before the program had set anything up.
                EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 128 + signal ||
                            result.signal == signal)
                    << result.exit_status << " " << result.standard_error;
                for (const FakeTrack& track : tracks) {
                    const fs::path path = Downloads() / "Interrupted" / FileName(track);
                    // A missing track is allowed after an interrupt; an incomplete one under its
                    // final name is not.
                    if (fs::exists(path)) {
                        EXPECT_EQ(testing::TextOf(testing::ReadText(path)), track.body) << path;
                    }
                }
                // Status 0 claims a whole run, so an interrupt that left tracks out must not end
                // with it.
                if (result.exit_status == 0) {
                    EXPECT_EQ(result.standard_output, testing::DownloadReport(6, 6, 0, 0));
                }
                // A transfer cut off by the user is not a failed track.
                EXPECT_FALSE(fs::exists(workspace_ / "tunegrab.log"))
                    << testing::ReadText(workspace_ / "tunegrab.log") << result.standard_error;
                fs::remove(workspace_ / "tunegrab.log");
                EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
                EXPECT_EQ(testing::ReadText(workspace_ / "tunegrab.json"), stored);
            }
        }
    }
}

// A reader that went away ("| head") stops what is written there, not the
// run: every track is finished and nothing is left behind.
TEST_F(FaultTest, ClosedOutputsDoNotStopTheRun) {
    const std::vector<FakeTrack> tracks = {Track(1, "One"), Track(2, "Two"), Track(3, "Three"),
                                           Track(4, "Four")};
    kuwo_.SetAlbum("Piped", tracks);
    auto run = Invocation({"-n", "4", Album()});
    // The report is not compared in this run; the evidence is the exit status, the signal field,
    // which would show a death by SIGPIPE, and the files.
    run.output_closed = true;
    const auto result = testing::RunProgram(testing::ProgramPath(), run);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.signal, 0);
    ExpectOnDisk(Downloads() / "Piped", tracks, {});
    EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

// Every service's catalogue, when its hosts break every connection or answer
// every request with a server error: the run ends at once with the request
// that failed and why, and leaves nothing behind.
TEST(ServiceFaultTest, BrokenCatalogueEndsTheRunWithTheCause) {
    // The settings are environment variables naming the hosts the program contacts. Plain and TLS
    // hosts are kept apart because each failing server speaks only one scheme. The web host must
    // come first in its list, since the page address is built from that entry.
    struct Service {
        std::string name;
        std::vector<std::string> plain_hosts;  // settings of plain HTTP hosts
        std::vector<std::string> tls_hosts;    // settings of HTTPS hosts
        std::string page;
        std::string fatal;
    };
    const std::vector<Service> services = {
        {"netease",
         {},
         {"TUNEGRAB_NETEASE_WEB_HOST"},
         "/#/album?id=3",
         "[FATAL] AlbumRequest: GetAlbum api request error: "},
        {"qq",
         {"TUNEGRAB_QQ_WEB_HOST"},
         {"TUNEGRAB_QQ_API_HOST", "TUNEGRAB_QQ_UNIFIED_API_HOST", "TUNEGRAB_QQ_STREAM_HOST",
          "TUNEGRAB_QQ_IMAGE_HOST"},
         "/n/yqq/album/B1.html",
         "[FATAL] AlbumRequest: GetAlbum api request error: "},
        {"migu",
         {"TUNEGRAB_MIGU_WEB_HOST"},
         {"TUNEGRAB_MIGU_APP_API_HOST", "TUNEGRAB_MIGU_RESOURCE_HOST",
          "TUNEGRAB_MIGU_MUSICAPP_HOST", "TUNEGRAB_MIGU_SHORT_HOST", "TUNEGRAB_MIGU_PD_HOST"},
         "/v3/music/album/3",
         "[FATAL] AlbumRequest: GetAlbumResource api request error: "},
        {"kugou",
         {"TUNEGRAB_KUGOU_WEB_HOST", "TUNEGRAB_KUGOU_MOBILE_API_HOST",
          "TUNEGRAB_KUGOU_CATALOGUE_API_HOST", "TUNEGRAB_KUGOU_SONG_ADDRESS_HOST",
          "TUNEGRAB_KUGOU_SPECIAL_HOST", "TUNEGRAB_KUGOU_SHARE_PAGE_HOST",
          "TUNEGRAB_KUGOU_CODE_LIST_HOST"},
         {"TUNEGRAB_KUGOU_SHARE_HOST", "TUNEGRAB_KUGOU_SHORT_HOST", "TUNEGRAB_KUGOU_ZLIST_HOST"},
         "/yy/album/single/3.html",
         "[FATAL] "},  // the info request's failure comes as it is
        {"kuwo",
         {"TUNEGRAB_KUWO_WEB_HOST", "TUNEGRAB_KUWO_MOBILE_HOST", "TUNEGRAB_KUWO_WAPI_HOST"},
         {},
         "/album_detail/3",
         "[FATAL] AlbumRequest: GetAlbum api request error: "},
    };
    // One resetting server takes the place of both kinds of host, as it gives no answer in either
    // scheme; a 500 answer has to arrive over the right one, which takes two servers.
    testing::ResettingService resetting;
    testing::FakeService plain_failing;
    testing::FakeService tls_failing(testing::FakeService::Scheme::kHttps);
    const auto busy = [](const httplib::Request&, httplib::Response& r) {
        r.status = 500;
        r.set_content("<html>busy</html>", "text/html");
    };
    for (testing::FakeService* fake : {&plain_failing, &tls_failing}) {
        fake->Route("GET", ".*", busy);
        fake->RouteLargePost(".*", busy);
    }
    const std::string reset_host = resetting.Url("").substr(7);  // without "http://"
    // Written without spaces after the colons: finding "Value": "s" with a space at the end shows
    // that the program has saved the file again and kept the cookie.
    const std::string session =
        R"({"cookies":[{"Name":"MUSIC_U","Value":"s","Expires":"2099-01-01T00:00:00Z"}]})";

    for (const bool resets : {true, false}) {
        for (const Service& service : services) {
            SCOPED_TRACE(service.name + (resets ? ", every connection reset" : ", status 500"));
            // A new workspace for each of the 10 runs, two faults times five services, so what one
            // leaves cannot affect the next.
            testing::TempDir workspace;
            testing::WriteText(workspace / "tunegrab.json", session);
            testing::ProgramRun run;
            run.working_directory = workspace.path();
            // Assigns the whole map, so it has to precede the loops that add hosts. SSL_CERT_FILE
            // names the fake server's certificate as trusted; without it the TLS handshake would
            // fail before a 500 answer arrives.
            run.environment = {{"SSL_CERT_FILE", testing::FakeService::CertificateFile()}};
            for (const std::string& setting : service.plain_hosts) {
                run.environment[setting] = resets ? reset_host : plain_failing.Host();
            }
            for (const std::string& setting : service.tls_hosts) {
                run.environment[setting] = resets ? reset_host : tls_failing.Host();
            }
            // The address names the service's web host, which its first setting holds.
            const std::string web_host =
                run.environment[service.plain_hosts.empty() ? service.tls_hosts.front()
                                                            : service.plain_hosts.front()];
            run.arguments = {"-n", "4", "https://" + web_host + service.page};
            const auto result = testing::RunProgram(testing::ProgramPath(), run);
            EXPECT_EQ(result.exit_status, 1) << result.standard_error;
            EXPECT_EQ(result.standard_output, "");
            const std::string cause =
                resets ? "Connection reset by peer" : "answered 500 Internal Server Error";
            // Both parts must be in the same line, so the cause is tied to the request that
            // failed.
            EXPECT_THAT(result.ErrorLines(),
                        Contains(AllOf(HasSubstr(service.fatal), HasSubstr(cause))))
                << result.standard_error;
            EXPECT_FALSE(fs::exists(workspace / "tunegrab.log"));
            // is_empty throws if the path is missing, so this also requires that downloads was
            // created.
            EXPECT_TRUE(fs::is_empty(workspace / "downloads"));
            // The stored session is kept, in the program's own layout.
            EXPECT_THAT(testing::ReadText(workspace / "tunegrab.json"),
                        AllOf(HasSubstr(R"("Value": "s")"), HasSubstr("2099-01-01T00:00:00Z")));
        }
    }
}

}  // namespace
}  // namespace tunegrab
