// The built program, run in a scratch directory as a user would run it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/paths.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tunegrab {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Gives each test a scratch directory of its own, since googletest builds a new fixture for every
// test. Within one test the directory stays the same between calls of Run, so a later run finds
// the files an earlier one left, which several tests here build on.
class CommandLineTest : public ::testing::Test {
protected:
    testing::ProgramResult Run(std::vector<std::string> arguments) {
        testing::ProgramRun run;
        run.arguments = std::move(arguments);
        // Relative names such as cookies.txt, and the downloads directory and tunegrab.json that
        // the program keeps, are all looked up here.
        run.working_directory = workspace_.path();
        return testing::RunProgram(testing::ProgramPath(), run);
    }

    testing::TempDir workspace_;
};

// A log line: date, time, level name, message.
::testing::Matcher<const std::string&> LogLine(const std::string& level,
                                               const std::string& message) {
    // MatchesRegex has to match the entire line, and both parameters are pasted in as regex
    // source: a literal dot, bracket or question mark in a message must be escaped by the caller.
    // The sets and counts used here are beyond googletest's own simple regex syntax and need a
    // platform with a full engine.
    return MatchesRegex(R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \[)" + level +
                        R"(\] )" + message);
}

// Regex source for LogLine, hence the escaped dots and brackets. The adjacent literals join into
// one line, so the blank at the end of each piece matters.
const std::string kServices =
    R"(supported services: NetEase \(music\.163\.com\), QQ Music \(y\.qq\.com\), Migu )"
    R"(\(music\.migu\.cn\), Kugou \(kugou\.com\), Kuwo \(www\.kuwo\.cn\); tunegrab -h )"
    R"(lists their page addresses)";

TEST_F(CommandLineTest, MissingAddressIsFatalAfterTheWorkspaceIsReady) {
    // Both runs share the workspace. The second one still warns about a first run because the
    // first wrote no tunegrab.json, which the last check of the loop makes sure of.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"-v", "-n", "4"}}) {
        const auto result = Run(arguments);
        EXPECT_EQ(result.exit_status, 1);
        // ElementsAre allows no further lines, so -v must not add a debug line before the address
        // is found missing.
        EXPECT_THAT(result.ErrorLines(),
                    ElementsAre(LogLine("WARN",
                                        "Load config file failed, you may run for the "
                                        "first time"),
                                LogLine("FATAL", "Missing music address")));
        EXPECT_EQ(result.standard_output, "");
        EXPECT_TRUE(std::filesystem::is_directory(workspace_ / "downloads"));
        EXPECT_FALSE(std::filesystem::exists(workspace_ / "tunegrab.json"));
    }
}

// -cookies FILE on its own stores what it holds and ends; with -sessions
// the listing follows; a file of no session stores nothing and says so.
TEST_F(CommandLineTest, AnImportAloneIsStored) {
    // The cookies.txt layout: domain, subdomain flag, path, secure flag, expiry, name and value,
    // parted by tabs. 4102444800 seconds after the epoch is 2100-01-01 00:00 UTC, the date
    // expected in the output below.
    testing::WriteText(workspace_ / "cookies.txt",
                       ".qq.com\tTRUE\t/\tFALSE\t4102444800\tqqmusic_key\tQ_secret\n"
                       ".kugou.com\tTRUE\t/\tFALSE\t4102444800\tKuGoo\tK_secret\n");
    const auto imported = Run({"-cookies", "cookies.txt"});
    EXPECT_EQ(imported.exit_status, 0) << imported.standard_error;
    EXPECT_THAT(imported.standard_error, HasSubstr("QQ Music: 1 cookie, expires 2100-01-01, in "));
    EXPECT_THAT(imported.standard_error, Not(HasSubstr("Missing music address")));
    EXPECT_THAT(testing::ReadText(workspace_ / "tunegrab.json"), HasSubstr("Q_secret"));

    // The listing goes to standard output, while the note about an import, checked above, goes to
    // standard error.
    const auto listed = Run({"-sessions", "-cookies", "cookies.txt"});
    EXPECT_EQ(listed.exit_status, 0) << listed.standard_error;
    EXPECT_THAT(listed.standard_output, HasSubstr("Kugou: 1 cookie (KuGoo), expires 2100-01-01"));
    // Both cookie values end in "_secret", so one search covers them in all four outputs. The
    // values belong in tunegrab.json only; the listing gives names and expiry.
    for (const auto* output : {&imported.standard_error, &imported.standard_output,
                               &listed.standard_error, &listed.standard_output}) {
        EXPECT_THAT(*output, Not(HasSubstr("_secret")));
    }

    testing::WriteText(workspace_ / "other.txt",
                       ".example.com\tTRUE\t/\tFALSE\t4102444800\tsid\tx\n");
    const auto none = Run({"-cookies", "other.txt"});
    EXPECT_EQ(none.exit_status, 1);
    EXPECT_THAT(none.standard_error, HasSubstr("other.txt holds no session of any service"));
    // The failed import must leave the session stored by the first run in place.
    EXPECT_THAT(testing::ReadText(workspace_ / "tunegrab.json"), HasSubstr("Q_secret"));
}

TEST_F(CommandLineTest, RejectedCommandLineShowsTheUsageAndExitsTwo) {
    // The third row has its mistake after a valid address, so the whole command line has to be
    // parsed before any work starts.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"-n", "abc", "https://www.kuwo.cn/album_detail/1"},
             {"-x"},
             {"https://www.kuwo.cn/album_detail/1", "-quality", "best"},
             {"-login", "sms"}}) {
        const auto result = Run(arguments);
        // Status 2 is for a command line that was not understood; failures of a run that did
        // start, such as a missing address, end with 1.
        EXPECT_EQ(result.exit_status, 2) << arguments[0];
        EXPECT_THAT(result.standard_error, HasSubstr("concurrent download tasks count, max 16"));
        // The problem and the usage are printed plainly, without a log level in brackets.
        EXPECT_THAT(result.standard_error,
                    Not(ContainsRegex(R"(\[(DEBUG|INFO|WARN|ERROR|FATAL)\])")));
        EXPECT_EQ(result.standard_output, "");
        // Rejection comes before the workspace is set up, unlike the missing address, which is
        // noticed only once downloads exists.
        EXPECT_FALSE(std::filesystem::exists(workspace_ / "downloads"));
    }
    // The problem stands on the first line, with the usage after it.
    EXPECT_THAT(Run({"-x"}).ErrorLines().front(), "flag provided but not defined: -x");
}

// Help that was asked for is the answer: on standard output, for a pager,
// with status 0, its lines fitting 80 columns off a terminal.
TEST_F(CommandLineTest, HelpGoesToStandardOutputAndExitsZero) {
    for (const std::string spelling : {"-h", "-help", "--help"}) {
        // Help wins even with an address that could be downloaded, and nothing is fetched or
        // created.
        const auto result = Run({"https://www.kuwo.cn/album_detail/1", spelling});
        EXPECT_EQ(result.exit_status, 0) << spelling;
        EXPECT_EQ(result.standard_error, "");
        EXPECT_THAT(result.standard_output, HasSubstr("concurrent download tasks count, max 16"));
        // The usage teaches the addresses too, with the hosts in use.
        EXPECT_THAT(result.standard_output,
                    HasSubstr("  Kuwo: www.kuwo.cn/play_detail/<id>, /singer_detail/<id>"));
        std::istringstream lines(result.standard_output);
        for (std::string line; std::getline(lines, line);) {
            std::size_t columns = 0;
            // A tab moves to the next multiple of 8: after "  -v" the column is 4 and (4 / 8 + 1)
            // * 8 gives 8, while from 8 it goes to 16. Any other byte counts as one column, so a
            // character of several bytes would be counted too wide.
            for (const char c : line) columns = c == '\t' ? (columns / 8 + 1) * 8 : columns + 1;
            EXPECT_LE(columns, 80u) << line;
        }
        EXPECT_FALSE(std::filesystem::exists(workspace_ / "downloads"));
    }
}

TEST_F(CommandLineTest, VersionIsPrintedOnStandardOutputAndNothingElseHappens) {
    for (const std::string spelling : {"-version", "--version"}) {
        const auto result = Run({spelling});
        EXPECT_EQ(result.exit_status, 0);
        // The bracketed hexadecimal part may be absent. As the match covers the whole output,
        // nothing but this one line may be printed.
        EXPECT_THAT(result.standard_output,
                    MatchesRegex(R"(tunegrab [0-9]+\.[0-9]+\.[0-9]+( \([0-9a-f]+\))?)"
                                 "\n"));
        EXPECT_EQ(result.standard_error, "");
        EXPECT_FALSE(std::filesystem::exists(workspace_ / "downloads"));
    }
}

TEST_F(CommandLineTest, UnsupportedAddressIsFatalAndWritesNoConfiguration) {
    // 17 is one above the limit. That alone does not stop the run: it warns, falls back to the
    // default and goes on until the address turns out to be unsupported.
    const auto result = Run({"-n", "17", "https://open.spotify.com/track/1"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(
        result.ErrorLines(),
        ElementsAre(
            LogLine("WARN", "Invalid n parameter, use default value: -n takes 1 to 16, not 17"),
            LogLine("WARN",
                    "Load config file failed, you may run for the first "
                    "time"),
            LogLine("FATAL", "unsupported music address"), LogLine("FATAL", kServices)));
    // A run that ends on its address must not leave a configuration behind, or the next one would
    // no longer count as the first.
    EXPECT_FALSE(std::filesystem::exists(workspace_ / "tunegrab.json"));
}

TEST_F(CommandLineTest, DebugModeShowsTheParsingSteps) {
    // The host is enough to choose the Kuwo parser, but the path names no song or list, so that
    // parser refuses it. -v works after the address as well.
    const auto result = Run({"https://www.kuwo.cn/", "-v"});
    EXPECT_EQ(result.exit_status, 1);
    // Once the service is known, the hint lists the addresses of that service instead of all
    // services. These are ordinary literals, so each regex escape needs two backslashes; an
    // unescaped "?" in "share?pid" would make the "e" optional and never match the question mark
    // itself.
    EXPECT_THAT(result.ErrorLines(),
                ElementsAre(LogLine("WARN",
                                    "Load config file failed, you may run for the first "
                                    "time"),
                            LogLine("DEBUG", "Parse music address"),
                            LogLine("DEBUG", "Use kuwo music parser"),
                            LogLine("FATAL", "invalid kuwo music address"),
                            LogLine("FATAL",
                                    "accepted Kuwo addresses: www\\.kuwo\\.cn/play_detail/<id>, "
                                    "/singer_detail/<id>, /album_detail/<id>, "
                                    "/playlist_detail/<id>, m\\.kuwo\\.cn/h5app/playlist/<id>, "
                                    "kuwo\\.cn/share\\?pid=<id>")));
}

TEST_F(CommandLineTest, ExistingConfigurationIsLoadedQuietlyAndLeftAlone) {
    const std::string stored = R"({"cookies": [{"Name": "MUSIC_U", "Value": "v"}]})";
    testing::WriteText(workspace_ / "tunegrab.json", stored);
    const auto result = Run({"https://example.com/"});
    EXPECT_EQ(result.exit_status, 1);
    // No warning about loading comes first, which shows that the file was found and read.
    EXPECT_THAT(result.ErrorLines(), ElementsAre(LogLine("FATAL", "unsupported music address"),
                                                 LogLine("FATAL", kServices)));
    // Compared byte for byte: even writing the same cookies back in another layout would fail
    // here.
    EXPECT_EQ(testing::ReadText(workspace_ / "tunegrab.json"), stored);
}

TEST_F(CommandLineTest, DamagedConfigurationIsKeptAsideWithItsCause) {
    // Well-formed JSON, but an array where an object is required, so it is the shape and not the
    // syntax that is refused.
    testing::WriteText(workspace_ / "tunegrab.json", "[1,2,3]");
    const auto result = Run({"https://example.com/"});
    EXPECT_EQ(result.exit_status, 1);
    // The name the file is kept under ends in a time stamp, eight digits for the date and six for
    // the time, so only its pattern can be checked. The damage is a warning, and the run goes on
    // to the address.
    EXPECT_THAT(
        result.ErrorLines(),
        ElementsAre(LogLine("WARN",
                            "Load config file failed, you may run for the first "
                            "time"),
                    LogLine("WARN",
                            "cause: not a JSON object; the file is kept as "
                            "tunegrab.json.bad-[0-9]{8}T[0-9]{6}Z"),
                    LogLine("FATAL", "unsupported music address"), LogLine("FATAL", kServices)));
    // The damaged file is moved, not copied: its old name must be free afterwards.
    EXPECT_FALSE(std::filesystem::exists(workspace_ / "tunegrab.json"));
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(workspace_.path())) {
        // The directory holds other entries as well, so the copy is picked out by the fixed start
        // of its name.
        if (!entry.path().filename().string().starts_with("tunegrab.json.bad-")) continue;
        EXPECT_EQ(testing::ReadText(entry.path()), "[1,2,3]");
        ++kept;
    }
    // Exactly one copy, with the content unchanged; a count of 0 would mean that the user's file
    // was lost.
    EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace tunegrab
