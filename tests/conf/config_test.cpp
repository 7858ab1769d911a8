/*
 * Runs the configuration through its life on real files: Init loads tunegrab.json from the working
 * directory and Save writes it back. Each test works in a temporary directory with the default log
 * captured, puts something in the file's place, and judges by the log, the file's bytes, mode and
 * inode, and what a later load reads. A regular file that cannot be understood is moved aside by
 * Init, so that Save can write a new one; what is no regular file stays put and makes Save fail.
 */
#include "conf/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "support/capture_writer.h"
#include "support/temp_dir.h"

namespace tunegrab::conf {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tunegrab::testing::CapturedDefaultLog;
using tunegrab::testing::PermissionBits;
using tunegrab::testing::ReadText;
using tunegrab::testing::ScopedWorkingDirectory;
using tunegrab::testing::TempDir;
using tunegrab::testing::WriteText;

// Logged whenever no configuration could be loaded, on a plain first run as well as for a damaged
// file; the "cause:" line, present just for the second, tells them apart.
constexpr std::string_view kLoadWarning =
    "[WARN] Load config file failed, you may run for the first time\n";

// Gives each test its own working directory and log. The order of the members matters: the working
// directory is set from workspace_, so that must be built first, and as members go in reverse
// order it also outlives the stay inside it.
class ConfigTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return workspace_ / "tunegrab.json"; }
    std::string Log() const { return log_.writer().All(); }

    // Loads whatever lies at File() now, as a new run would. A failed Init is recorded with EXPECT
    // because ASSERT needs a function that returns nothing; the test then goes on with the
    // configuration as it is.
    Config InitFresh(Flags flags = {}) {
        Config config;
        auto outcome = Init(config, flags);
        EXPECT_TRUE(outcome.has_value()) << outcome.error().Text();
        return config;
    }

    TempDir workspace_;
    ScopedWorkingDirectory inside_{workspace_.path()};
    CapturedDefaultLog log_;
};

kite::Cookie SessionCookie() {
    kite::Cookie cookie;
    cookie.Name = "MUSIC_U";
    cookie.Value = "a<b>&c";
    cookie.Path = "/";
    cookie.Domain = ".music.163.com";
    cookie.Expires = *utils::ParseRFC3339("2035-01-02T03:04:05Z");
    cookie.RawExpires = "Tue, 02 Jan 2035 03:04:05 GMT";
    cookie.MaxAge = 1296000;
    cookie.HttpOnly = true;
    cookie.SameSite = kite::SameSiteLaxMode;
    cookie.Raw = "MUSIC_U=a<b>&c; Path=/";
    return cookie;
}

// The exact bytes Save writes for SessionCookie() and a nearly empty cookie. The second shows how
// unset fields look: a zero time is written as year 1, and an empty Unparsed as null, not as an
// empty list. A change to the format, even to its blanks, has to be made here too.
constexpr std::string_view kSavedSession = R"({
    "cookies": [
        {
            "Name": "MUSIC_U",
            "Value": "a\u003cb\u003e\u0026c",
            "Path": "/",
            "Domain": ".music.163.com",
            "Expires": "2035-01-02T03:04:05Z",
            "RawExpires": "Tue, 02 Jan 2035 03:04:05 GMT",
            "MaxAge": 1296000,
            "Secure": false,
            "HttpOnly": true,
            "SameSite": 2,
            "Raw": "MUSIC_U=a\u003cb\u003e\u0026c; Path=/",
            "Unparsed": null
        },
        {
            "Name": "__csrf",
            "Value": "",
            "Path": "",
            "Domain": "",
            "Expires": "0001-01-01T00:00:00Z",
            "RawExpires": "",
            "MaxAge": 0,
            "Secure": false,
            "HttpOnly": false,
            "SameSite": 0,
            "Raw": "",
            "Unparsed": [
                "Priority=High"
            ]
        }
    ]
})";

TEST_F(ConfigTest, FirstRunWarnsCreatesDownloadsAndSavesAnEmptyObject) {
    Config config = InitFresh();
    EXPECT_THAT(Log(), HasSubstr(kLoadWarning));
    EXPECT_TRUE(std::filesystem::is_directory(workspace_ / "downloads"));
    EXPECT_EQ(config.Workspace, std::filesystem::current_path().string());
    EXPECT_EQ(config.DownloadDir, (std::filesystem::current_path() / "downloads").string());

    ASSERT_TRUE(config.Save().has_value());
    EXPECT_EQ(ReadText(File()), "{}");
    // The file can hold login sessions, so nobody but its owner may read it.
    EXPECT_EQ(PermissionBits(File()), 0600u);
}

TEST_F(ConfigTest, SaveWritesCookiesInKeyOrderAndLoadReadsThemBack) {
    Config config = InitFresh();
    kite::Cookie bare;
    bare.Name = "__csrf";
    bare.Unparsed = {"Priority=High"};
    config.Cookies = {SessionCookie(), bare};
    ASSERT_TRUE(config.Save().has_value());
    EXPECT_EQ(ReadText(File()), kSavedSession);

    // The first InitFresh has already logged the warning, as there was no file yet. Cutting the
    // log at this length leaves what the second load says.
    const std::size_t logged = Log().size();
    Config again = InitFresh();
    EXPECT_THAT(Log().substr(logged), Not(HasSubstr(kLoadWarning)));
    ASSERT_EQ(again.Cookies.size(), 2u);
    EXPECT_EQ(again.Cookies[0].Value, "a<b>&c");
    EXPECT_EQ(again.Cookies[0].Expires, SessionCookie().Expires);
    EXPECT_EQ(again.Cookies[0].SameSite, kite::SameSiteLaxMode);
    // The year 1 in the file has to come back as an unset time, or a cookie without an expiry
    // would look long expired.
    EXPECT_TRUE(again.Cookies[1].Expires.IsZero());
    EXPECT_EQ(again.Cookies[1].Unparsed, std::vector<std::string>{"Priority=High"});

    // The same configuration saves to the same bytes.
    ASSERT_TRUE(again.Save().has_value());
    EXPECT_EQ(ReadText(File()), kSavedSession);
}

// The other services' sessions are stored by their names beside NetEase's;
// a file with theirs alone is a configuration, and a second store replaces.
TEST_F(ConfigTest, EachServicesSessionIsStoredUnderItsName) {
    Config config = InitFresh();
    config.StoreSession("qq", {SessionCookie()});
    config.StoreSession("kugou", {SessionCookie()});
    kite::Cookie other = SessionCookie();
    other.Name = "replaced";
    config.StoreSession("qq", {other});
    // Storing an empty list takes the place of the earlier session too, so kugou reads back empty
    // below.
    config.StoreSession("kugou", {});
    ASSERT_TRUE(config.Save().has_value());
    EXPECT_THAT(ReadText(File()), Not(HasSubstr("\"cookies\":null")));

    const std::size_t logged = Log().size();
    Config again = InitFresh();
    EXPECT_THAT(Log().substr(logged), Not(HasSubstr(kLoadWarning)));
    ASSERT_EQ(again.SessionOf("qq").size(), 1u);
    EXPECT_EQ(again.SessionOf("qq")[0].Name, "replaced");
    EXPECT_TRUE(again.SessionOf("kugou").empty());
    EXPECT_TRUE(again.Cookies.empty());
    EXPECT_EQ(PermissionBits(File()), 0600u);
}

// Tells whether a file was replaced: one newly written beside the old and moved over it has
// another inode, an untouched one keeps its own. lstat looks at a link itself and not at its
// target, which the case of the link below relies on.
ino_t Inode(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// Save leaves the file alone just when its bytes, its mode and its kind are already right; a
// difference in one of them is enough for a new file. So the saved form with mode 0644 is written
// again although no byte changes, which brings it to 0600.
TEST_F(ConfigTest, SaveRewritesTheFileOnlyWhenItIsNotAlreadyTheSavedForm) {
    struct Case {
        std::string name;
        std::string content;  // as found on disk; none: a link to a file of the saved form
        unsigned mode;
        bool new_cookie;
        bool rewritten;
    };
    const std::string saved(kSavedSession);
    const std::vector<Case> cases = {
        {"the saved form, unchanged", saved, 0600, false, false},
        {"the saved form, a cookie more", saved, 0600, true, true},
        {"the saved form, readable by others", saved, 0644, false, true},
        {"the same cookies, written otherwise", R"({"cookies":[{"Name":"MUSIC_U"}]})", 0600, false,
         true},
        {"a link to the saved form", "", 0600, false, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(File());
        // Empty content marks the case of the link. Its target is written by Save itself, so its
        // bytes and mode are right and the link is the one reason left to rewrite.
        if (c.content.empty()) {
            Config config = InitFresh();
            config.Cookies = {SessionCookie()};
            ASSERT_TRUE(config.Save().has_value());
            std::filesystem::rename(File(), workspace_.path() / "elsewhere.json");
            // A relative target is looked up from the link's own directory, so this finds the file
            // just renamed.
            std::filesystem::create_symlink("elsewhere.json", File());
        } else {
            WriteText(File(), c.content);
            std::filesystem::permissions(File(), std::filesystem::perms(c.mode));
        }
        Config config = InitFresh();
        if (c.new_cookie) config.Cookies.push_back(SessionCookie());
        // Taken after Init and right before Save, so that a change can come from Save alone.
        const ino_t before = Inode(File());
        ASSERT_TRUE(config.Save().has_value()) << c.name;

        EXPECT_EQ(Inode(File()) != before, c.rewritten) << c.name;
        // symlink_status does not follow links, so this fails if Save wrote through the link
        // instead of replacing it.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(File())))
            << c.name;
        // A file left alone keeps the mode it was found with; one written anew gets 0600 whatever
        // it had.
        EXPECT_EQ(PermissionBits(File()), c.rewritten ? 0600u : c.mode) << c.name;
        Config reloaded;
        ASSERT_TRUE(Load(reloaded, File().string()).has_value()) << c.name;
        EXPECT_EQ(reloaded.Cookies.size(), config.Cookies.size()) << c.name;
    }
}

// A file the next run would refuse as too large is never written: the one
// on disk stays as it was.
TEST_F(ConfigTest, SaveRefusesWhatTheNextRunWouldNotRead) {
    WriteText(File(), std::string(kSavedSession));
    Config config = InitFresh();
    // 400 values of 4000 bytes make 1,600,000 bytes before names and other fields are counted,
    // well above the limit of 1,048,576.
    for (int i = 0; i < 400; ++i) {
        kite::Cookie cookie = SessionCookie();
        cookie.Name = "c" + std::to_string(i);
        cookie.Value = std::string(4000, 'v');
        config.Cookies.push_back(cookie);
    }
    auto saved = config.Save();
    ASSERT_FALSE(saved.has_value());
    EXPECT_THAT(saved.error().Text(), HasSubstr("more than the 1048576 a run reads"));
    // The refusal must come before the old file is touched, or the stored session would be lost
    // along with the new one.
    EXPECT_EQ(ReadText(File()), kSavedSession);
}

TEST_F(ConfigTest, WorkspaceKeysInTheFileAreIgnored) {
    // The cookie makes this a valid configuration, so the load succeeds and the other keys are
    // seen to be passed over rather than refused. The directories come from the run itself, and
    // overwriting stays off because no flag asked for it.
    WriteText(File(), R"({"Workspace": "/elsewhere", "DownloadDir": "/tmp/x",
                         "DownloadOverwrite": true, "cookies": [{"Name": "MUSIC_U"}]})");
    Config config = InitFresh();
    EXPECT_THAT(Log(), Not(HasSubstr(kLoadWarning)));
    EXPECT_EQ(config.Workspace, std::filesystem::current_path().string());
    EXPECT_FALSE(config.DownloadOverwrite);
    ASSERT_EQ(config.Cookies.size(), 1u);
    EXPECT_EQ(config.Cookies[0].Name, "MUSIC_U");
}

// The files kept aside beside the configuration.
std::vector<std::filesystem::path> KeptAside(const std::filesystem::path& workspace) {
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(workspace)) {
        // Matched by the beginning alone, since the rest of the name differs from one kept file to
        // the next.
        if (entry.path().filename().string().starts_with("tunegrab.json.bad-")) {
            kept.push_back(entry.path());
        }
    }
    return kept;
}

// For each kind of damage, Init has to name the cause, move the file aside with its bytes
// unchanged, and leave the place free, so that Save can write a configuration that loads. Nothing
// the user had is lost, even if it was just a typing error.
TEST_F(ConfigTest, ADamagedFileIsKeptAsideWithItsCauseBeforeTheSaveReplacesIt) {
    struct Case {
        std::string content;
        std::string cause;
    };
    // Valid JSON can be damage too: a list, a second value after the first, a field of the wrong
    // type, or an object with neither known key, which is probably some other file. A wrong type
    // is reported with its path, such as cookies[0].Name. The last case is 1,048,577 blanks, one
    // byte over the limit, and is refused for its size before its content matters.
    const std::vector<Case> cases = {
        {"{", "json:"},
        {"", "json:"},
        {"[1,2,3]", "not a JSON object"},
        {"true", "not a JSON object"},
        {R"({"cookies":[]} {"cookies":[{"Name":"MUSIC_U","Value":"v"}]})",
         "more than one JSON value"},
        {R"({"cookies":[]} x)", "more than one JSON value"},
        {R"({"cookies": 5})", "json: field \"cookies\""},
        {R"({"cookies": "MUSIC_U"})", "json: field \"cookies\""},
        {R"({"cookies": [{"Name": 5}]})", "json: field \"cookies[0].Name\""},
        {R"({"cookies": [{"Expires": "tomorrow"}]})", "json: field \"cookies[0].Expires\""},
        {R"({"netease":"x","cookie":[1]})", "a JSON object without \"cookies\" or \"sessions\""},
        {R"({"sessions": [{"service": 5}]})", "json: field \"sessions[0].service\""},
        {"{\"cookies\": [{\"Name\": \"MUSIC_U\", \"Value\": \"\xFF\"}]}", "not valid UTF-8"},
        {std::string((1 << 20) + 1, ' '),
         "read " + File().string() + ": larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case kept, so that the count of exactly one below speaks of
        // this case.
        for (const auto& kept : KeptAside(workspace_.path())) std::filesystem::remove(kept);
        WriteText(File(), c.content);
        // Starts out readable by others, to show that the kept copy is narrowed to 0600: a damaged
        // file may still hold session cookies.
        std::filesystem::permissions(File(), std::filesystem::perms(0644));
        const std::size_t logged = Log().size();
        Config config = InitFresh();
        const std::string said = Log().substr(logged);
        EXPECT_THAT(said, HasSubstr(kLoadWarning)) << c.content;
        EXPECT_THAT(said, HasSubstr("[WARN] cause: " + c.cause)) << said;
        EXPECT_THAT(said, HasSubstr("; the file is kept as tunegrab.json.bad-")) << said;

        const auto kept = KeptAside(workspace_.path());
        ASSERT_EQ(kept.size(), 1u) << c.content;
        EXPECT_EQ(ReadText(kept[0]), c.content);
        EXPECT_EQ(PermissionBits(kept[0]), 0600u);
        EXPECT_FALSE(std::filesystem::exists(File()));
        ASSERT_TRUE(config.Save().has_value()) << c.content;
        Config reloaded;
        // Loads what was just saved, because a save that produced another damaged file would
        // repeat the whole thing at each run.
        EXPECT_TRUE(Load(reloaded, File().string()).has_value()) << ReadText(File());
    }
}

TEST_F(ConfigTest, KeptAsideFilesNeverReplaceEachOther) {
    // Both calls get the same moment, so the time cannot tell the two names apart. A name made
    // from it alone would let the second file overwrite the first.
    const auto now = std::chrono::system_clock::now();
    for (const std::string content : {"first", "second"}) {
        WriteText(File(), content);
        ASSERT_TRUE(KeepAside(File().string(), now).has_value());
    }
    const auto kept = KeptAside(workspace_.path());
    ASSERT_EQ(kept.size(), 2u);
    std::set<std::string> contents;
    for (const auto& file : kept) contents.insert(ReadText(file));
    EXPECT_EQ(contents, (std::set<std::string>{"first", "second"}));
}

TEST_F(ConfigTest, AnEmptyObjectOrNullIsAnEmptyConfiguration) {
    // These hold nothing but are not damaged, unlike the object with unknown keys above, so there
    // is no warning and nothing is kept aside. Saving turns each into the same "{}", whatever
    // blanks or null stood there.
    for (const std::string content : {"{}", "null", " null\n"}) {
        WriteText(File(), content);
        const std::size_t logged = Log().size();
        Config config = InitFresh();
        EXPECT_THAT(Log().substr(logged), Not(HasSubstr(kLoadWarning))) << content;
        EXPECT_TRUE(config.Cookies.empty());
        EXPECT_TRUE(KeptAside(workspace_.path()).empty()) << content;
        ASSERT_TRUE(config.Save().has_value());
        EXPECT_EQ(ReadText(File()), "{}") << content;
    }
}

TEST_F(ConfigTest, AMissingFileIsTheQuietFirstRun) {
    Config config = InitFresh();
    EXPECT_THAT(Log(), HasSubstr(kLoadWarning));
    // A file that is not there is no fault to explain, so the warning stands without a cause.
    EXPECT_THAT(Log(), Not(HasSubstr("cause:")));
    EXPECT_TRUE(KeptAside(workspace_.path()).empty());
}

// Read without waiting and without end, none of these would let the run go
// on; none holds a configuration to keep, so each stays where it is.
TEST_F(ConfigTest, WhatIsNoRegularFileWarnsWithItsCauseAndIsLeftWhereItIs) {
    for (const std::string what : {"fifo", "device"}) {
        std::filesystem::remove(File());
        if (what == "fifo") {
            // Opening a fifo for reading normally blocks until someone opens it for writing, and
            // nobody does here: a plain open would hang the test.
            ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
        } else {
            // /dev/zero never ends, so a reader that trusted the end of the file to stop it would
            // go on for good.
            std::filesystem::create_symlink("/dev/zero", File());
        }
        const std::size_t logged = Log().size();
        Config config = InitFresh();
        const std::string said = Log().substr(logged);
        EXPECT_THAT(said, HasSubstr(kLoadWarning)) << what;
        EXPECT_THAT(said, HasSubstr("[WARN] cause: read " + File().string() +
                                    ": not a regular file; it is left where it is"))
            << said;
        EXPECT_TRUE(KeptAside(workspace_.path()).empty()) << what;
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(File())));
        // Nor does a save replace it.
        auto saved = config.Save();
        ASSERT_FALSE(saved.has_value()) << what;
        EXPECT_THAT(saved.error().Text(), HasSubstr("is no regular file; it is left where it is"));
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(File())));
    }
}

TEST_F(ConfigTest, UnreadableFileWarnsAndTheRunGoesOn) {
    std::filesystem::create_directory(File());
    Config config = InitFresh();
    EXPECT_THAT(Log(), HasSubstr(kLoadWarning));
    // Something that is not a file stays; the failed save says why.
    auto saved = config.Save();
    ASSERT_FALSE(saved.has_value());
    EXPECT_THAT(saved.error().Text(), HasSubstr("tunegrab.json"));
    EXPECT_TRUE(std::filesystem::is_directory(File()));
    // Two entries: the directory tunegrab.json and the downloads directory Init made. A third
    // would be a temporary file left behind by the failed save, or something kept aside.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(workspace_.path()),
                            std::filesystem::directory_iterator()),
              2);
}

// A count out of range is not moved to the nearest bound but replaced by the default: 17 becomes
// 1, not 16. The warning names the number given, so the user can see what was dropped.
TEST_F(ConfigTest, TaskCountOutsideOneToSixteenBecomesOne) {
    struct Case {
        std::int64_t given;
        int used;
        bool warned;
    };
    for (const Case& c : std::vector<Case>{{0, 1, true},
                                           {-3, 1, true},
                                           {17, 1, true},
                                           {1, 1, false},
                                           {2, 2, false},
                                           {16, 16, false}}) {
        const std::size_t logged = Log().size();
        Config config = InitFresh({.tasks_count = c.given});
        EXPECT_EQ(config.ConcurrentDownloadTasksCount, c.used) << c.given;
        const std::string warning =
            "[WARN] Invalid n parameter, use default value: -n takes 1 to 16, not " +
            std::to_string(c.given) + "\n";
        // The search starts at the length noted before Init, so a warning from an earlier case
        // does not count for this one.
        EXPECT_EQ(Log().find(warning, logged) != std::string::npos, c.warned) << c.given;
    }
}

// As with the task count, the default replaces a bad value: 11 becomes 3, not 10. Zero is in range
// and means no further attempts, so it must not be mistaken for an unset value.
TEST_F(ConfigTest, RetriesOutsideZeroToTenBecomeThree) {
    struct Case {
        std::int64_t given;
        int used;
        bool warned;
    };
    for (const Case& c :
         std::vector<Case>{{-1, 3, true}, {11, 3, true}, {0, 0, false}, {10, 10, false}}) {
        const std::size_t logged = Log().size();
        Config config = InitFresh({.retries = c.given});
        EXPECT_EQ(config.Retries, c.used) << c.given;
        EXPECT_EQ(Log().find("Invalid retries parameter, use 3", logged) != std::string::npos,
                  c.warned)
            << c.given;
    }
}

TEST_F(ConfigTest, FlagsReachTheConfigurationAndTheLogger) {
    Config config = InitFresh({.verbose = true, .overwrite = true});
    EXPECT_TRUE(config.DownloadOverwrite);
    // Verbose shows in the logger's level and not in the configuration, so Init has to have passed
    // it on.
    EXPECT_EQ(scribe::Level(), scribe::LevelDebug);
}

// Init accepts a plain file where the directory should be and leaves its content alone; it is no
// reason to stop the run at this point.
TEST_F(ConfigTest, DownloadsAsAFileIsNoErrorHere) {
    WriteText(workspace_ / "downloads", "in the way");
    Config config = InitFresh();
    EXPECT_EQ(ReadText(workspace_ / "downloads"), "in the way");
}

TEST_F(ConfigTest, DownloadsThatCannotBeCreatedFailInit) {
    // A dangling link in the place of the directory cannot be created through.
    std::filesystem::create_symlink(workspace_ / "missing" / "deeper", workspace_ / "downloads");
    // With a plain file as "missing", the link's target "missing/deeper" cannot come into being
    // even if the parents were created first.
    WriteText(workspace_ / "missing", "a file");
    // Calls Init directly, since InitFresh would count the expected failure as an error of the
    // test.
    Config config;
    auto outcome = Init(config, {});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_THAT(outcome.error().Text(), HasSubstr("downloads"));
}

}  // namespace
}  // namespace tunegrab::conf
