/*
 * Runs lists of words through ParseCommandLine, and through a FlagSet directly, and compares the
 * outcome with what is expected. A result holds either the parsed flags with the positional words,
 * or an error with a problem text, a help mark and the usage listing. Tests therefore check
 * has_value() first and only then read the side that exists. WrapListing, which breaks a listing
 * to a width, is tested apart from the parser. Most tests walk a table of cases and print the
 * arguments or the listing on failure, so that the failing row can be told from the others.
 */
#include "conf/flag_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "conf/flags.h"

namespace tunegrab::conf {
namespace {

using Arguments = std::vector<std::string>;

// The first row, with no words at all, pins the defaults the other rows rely on: both booleans
// off, one task, no positional words.
TEST(ParseCommandLine, AcceptsEveryFlagSpelling) {
    struct Case {
        Arguments arguments;
        bool verbose;
        bool overwrite;
        // 64 bits wide and signed, as a negative count passes the parser: "-n -3" gives -3 here,
        // and the range of -n is no matter of parsing.
        std::int64_t tasks;
        Arguments positional;
    };
    // A flag that needs a value takes the next word whatever it looks like, so "-3" is a number
    // and not a flag. The number's prefix sets its base: "0x10" is 16, "010" is octal 8, and "1_6"
    // is 16 with the underscore dropped. A lone "-" is positional and does not end the flags,
    // while only the first "--" is swallowed: the second one in the "-f" row stays as a word.
    const std::vector<Case> cases = {
        {{}, false, false, 1, {}},
        {{"addr"}, false, false, 1, {"addr"}},
        {{"-n", "4", "addr"}, false, false, 4, {"addr"}},
        {{"-n=4", "addr"}, false, false, 4, {"addr"}},
        {{"--n=4", "addr"}, false, false, 4, {"addr"}},
        {{"--n", "4", "addr"}, false, false, 4, {"addr"}},
        {{"-n", "-3"}, false, false, -3, {}},
        {{"-n", "0x10"}, false, false, 16, {}},
        {{"-n", "010"}, false, false, 8, {}},
        {{"-n", "1_6"}, false, false, 16, {}},
        {{"-n", "+2"}, false, false, 2, {}},
        {{"-v", "--f", "addr"}, true, true, 1, {"addr"}},
        {{"-v=false", "-f=T", "addr"}, false, true, 1, {"addr"}},
        {{"-v=1", "-f=0"}, true, false, 1, {}},
        // A boolean takes its value only after "=": "true" is the address.
        {{"-v", "true", "addr"}, true, false, 1, {"true", "addr"}},
        // Flags may follow the addresses and come between them; after "--"
        // everything is an address, a word with a dash too.
        {{"addr", "-n", "4"}, false, false, 4, {"addr"}},
        {{"addr", "-v", "second", "--f"}, true, true, 1, {"addr", "second"}},
        {{"--", "-n", "4"}, false, false, 1, {"-n", "4"}},
        {{"addr", "-f", "--", "-v", "--"}, false, true, 1, {"addr", "-v", "--"}},
        {{"-", "-n", "4"}, false, false, 4, {"-"}},
        {{"addr", "second"}, false, false, 1, {"addr", "second"}},
    };
    for (const Case& c : cases) {
        auto line = ParseCommandLine(c.arguments);
        // The streamed text is evaluated only when the check fails, which is when there is an
        // error to read. A failure leaves the test at once, so the lines below never reach for a
        // missing value, but later rows are not run either.
        ASSERT_TRUE(line.has_value())
            << ::testing::PrintToString(c.arguments) << ": " << line.error().problem;
        EXPECT_EQ(line->flags.verbose, c.verbose) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line->flags.overwrite, c.overwrite) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line->flags.tasks_count, c.tasks) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line->positional, c.positional) << ::testing::PrintToString(c.arguments);
    }
}

// "-lyrics false" meant the value: the word is known to follow a bare
// boolean flag, so that the address it cannot be can say so.
TEST(ParseCommandLine, TellsWhichWordsFollowABareBooleanFlag) {
    // "false" comes right after the bare -lyrics. "x" comes after a flag that already has its
    // value, and "y" is parted from the bare -v by "--", so neither counts as following a boolean.
    auto line = ParseCommandLine({"-lyrics", "false", "addr", "-f=true", "x", "-v", "--", "y"});
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->positional, (Arguments{"false", "addr", "x", "y"}));
    // Runs parallel to positional: entry i names the flag, without its dash, that word i follows,
    // or is empty. Both lists must stay the same length for the index to fit.
    EXPECT_EQ(line->after_boolean, (Arguments{"lyrics", "", "", ""}));
}

TEST(ParseCommandLine, QualityAndLoginTakeAnyLetterCaseAndNothingElse) {
    // The values come out in lower case, so code that reads these flags can compare them with one
    // spelling.
    auto line = ParseCommandLine({"-quality", "LossLess", "-login=QR"});
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->flags.quality, "lossless");
    EXPECT_EQ(line->flags.login, "qr");
    // The accepted words are spelled out in the message, so a new quality or login method changes
    // these texts too.
    for (const auto& [arguments, problem] : std::vector<std::pair<Arguments, std::string>>{
             {{"-quality", "best"},
              "invalid value \"best\" for flag -quality: standard, higher, exhigh, lossless or "
              "hires"},
             {{"-login", "sms"}, "invalid value \"sms\" for flag -login: phone, qr or kugou"}}) {
        auto rejected = ParseCommandLine(arguments);
        ASSERT_FALSE(rejected.has_value());
        EXPECT_EQ(rejected.error().problem, problem);
        // A wrong value is a mistake, not a request for help, though both arrive as an error.
        EXPECT_FALSE(rejected.error().help);
    }
}

TEST(WrapListing, BreaksLongLinesAtBlanksAndIndentsWhatFollows) {
    struct Case {
        std::string listing;
        // In columns, not bytes: a tab moves on to the next multiple of 8.
        int width;
        std::string wrapped;
    };
    // In the first two rows of width 21 the text starts at column 8 and "one two three" takes 13,
    // which fills the line exactly; " four" would end at 26 and moves down. In the Kuwo row "
    // Kuwo: a," is 10 columns and " b," would make 13, over the 12 allowed.
    for (const Case& c : std::vector<Case>{
             {"short\n", 80, "short\n"},
             // A flag's usage goes on where its usage text starts.
             {"  -n int\n    \tone two three four\n", 21,
              "  -n int\n    \tone two three\n    \tfour\n"},
             {"  -f\tone two three four\n", 21, "  -f\tone two three\n    \tfour\n"},
             // Other lines go on two further in than they start.
             {"  Kuwo: a, b, c, d\n", 12, "  Kuwo: a,\n    b, c, d\n"},
             // A word longer than the width stays whole.
             {"  averyveryverylongword\n", 10, "  averyveryverylongword\n"},
         }) {
        EXPECT_EQ(WrapListing(c.listing, c.width), c.wrapped) << c.listing;
    }
}

TEST(ParseCommandLine, RejectsWithAReasonAndTheUsage) {
    struct Case {
        Arguments arguments;
        // Empty for a request for help, which has no problem to report.
        std::string problem;
    };
    // "-n=" gives an empty value, which fails to parse, while a bare "-n" has no value at all and
    // gets another message. "08" fails because the leading zero makes it octal, where 8 is no
    // digit. Twenty nines are well formed but too large, hence a message of their own. Help is
    // recognised after other flags and after an address as well.
    const std::vector<Case> cases = {
        {{"-x", "addr"}, "flag provided but not defined: -x"},
        {{"-n", "abc"}, "invalid value \"abc\" for flag -n: parse error"},
        {{"-n="}, "invalid value \"\" for flag -n: parse error"},
        {{"-n", "4.5"}, "invalid value \"4.5\" for flag -n: parse error"},
        {{"-n", "_4"}, "invalid value \"_4\" for flag -n: parse error"},
        {{"-n", "08"}, "invalid value \"08\" for flag -n: parse error"},
        {{"-n", "99999999999999999999"},
         "invalid value \"99999999999999999999\" for flag -n: value out of range"},
        {{"-n"}, "flag needs an argument: -n"},
        {{"-v=yes"}, "invalid boolean value \"yes\" for -v: parse error"},
        {{"---n", "4"}, "bad flag syntax: ---n"},
        {{"-=4"}, "bad flag syntax: -=4"},
        {{"-h"}, ""},
        {{"-help"}, ""},
        {{"--help"}, ""},
        {{"-v", "-h", "addr"}, ""},
        {{"addr", "--help"}, ""},
    };
    for (const Case& c : cases) {
        auto line = ParseCommandLine(c.arguments);
        ASSERT_FALSE(line.has_value()) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.error().problem, c.problem) << ::testing::PrintToString(c.arguments);
        // The help mark must be set exactly for the rows with an empty problem, so a caller can
        // tell a question from a mistake by it alone.
        EXPECT_EQ(line.error().help, c.problem.empty()) << ::testing::PrintToString(c.arguments);
        // "debug mode" is the usage text of -v, near the end of the listing; finding it shows that
        // the listing comes with each kind of rejection.
        EXPECT_THAT(line.error().usage, ::testing::HasSubstr("debug mode"));
    }
}

TEST(ParseCommandLine, UsageListsTheFlagsByNameThenTheEpilogue) {
    // The second argument is the epilogue, which is put after the last flag exactly as given, its
    // leading blank line included.
    auto line = ParseCommandLine({"-h"}, "\nAddresses\n");
    ASSERT_FALSE(line.has_value());
    // Compared as a whole, so any change to a flag's name, text or default must be made here too.
    // A boolean has its text on the same line after a tab; the others name their type and go on
    // below. Defaults such as 1, 3 and true are shown, an empty or false one is not. Long lines
    // are still unbroken at this stage.
    EXPECT_EQ(line.error().usage,
              "Usage: tunegrab [flags] <music address>...\n"
              "  -a string\n"
              "    \ta file of music addresses, one per line (# comments), or - for standard "
              "input\n"
              "  -batch-file string\n"
              "    \tthe same as -a\n"
              "  -check\tcheck which route of each service (or of the one named after it: "
              "netease, qq, migu, kugou, kuwo) answers now, and exit\n"
              "  -cookies string\n"
              "    \ta browser's cookies.txt export: the session of every service it holds is "
              "stored (on its own, or before the run's addresses)\n"
              "  -f\toverwrite already downloaded music\n"
              "  -login string\n"
              "    \thow to log in to NetEase when a login is needed: qr or phone; unset, how to "
              "import a browser's session is said, then a QR code is shown; kugou: log in to "
              "Kugou with a QR code\n"
              "  -lyrics\tsave lyrics beside each song and in it, where the service has them "
              "(default true)\n"
              "  -n int\n"
              "    \tconcurrent download tasks count, max 16 (default 1)\n"
              "  -o string\n"
              "    \tdirectory to put downloads/ in, instead of the current one\n"
              "  -preview\tsave a song that is offered only as a preview clip, as \"... "
              "(preview).mp3\"\n"
              "  -quality string\n"
              "    \tstandard, higher, exhigh, lossless or hires (NetEase; the others give their "
              "best), where the service offers it (default "
              "standard)\n"
              "  -retries int\n"
              "    \tfurther attempts of a request that failed for a passing reason, 0 for none "
              "(default 3)\n"
              "  -retry-failed\tdownload again the tracks that tunegrab.log lists, no address "
              "needed\n"
              "  -sessions\tlist the stored session of each service (cookie names, expiry) and "
              "exit\n"
              "  -v\tdebug mode\n"
              "  -version\tprint the version and exit\n"
              "\nAddresses\n");
}

TEST(ParseCommandLine, TextAndNewFlagsTakeTheirValues) {
    auto line = ParseCommandLine({"-o", "/music", "--retries=0", "-retry-failed", "--version"});
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->flags.output_dir, "/music");
    // Zero is a value like any other and must replace the default of 3, not be taken for an unset
    // flag.
    EXPECT_EQ(line->flags.retries, 0);
    EXPECT_TRUE(line->flags.retry_failed);
    EXPECT_TRUE(line->flags.version);
    EXPECT_EQ(ParseCommandLine({"-o=x"})->flags.output_dir, "x");
    EXPECT_EQ(ParseCommandLine({"-o"}).error().problem, "flag needs an argument: -o");
}

TEST(FlagSet, IntegerLimitsAreExact) {
    // The flag set writes through the pointer it is given, so this variable has to live as long as
    // parsing goes on.
    std::int64_t value = 0;
    FlagSet flags("test");
    flags.Int("n", &value, "count");
    // The smallest value has a magnitude one above the largest, so a parser that reads the digits
    // as a positive number first and negates afterwards would refuse it.
    ASSERT_TRUE(flags.Parse({"-n=-9223372036854775808"}).has_value());
    EXPECT_EQ(value, std::numeric_limits<std::int64_t>::min());
    // The same set is parsed again, and the new value replaces the one from the call before.
    ASSERT_TRUE(flags.Parse({"-n=9223372036854775807"}).has_value());
    EXPECT_EQ(value, std::numeric_limits<std::int64_t>::max());
    // One above the maximum: it must be refused, not wrapped around to the minimum.
    auto over = flags.Parse({"-n=9223372036854775808"});
    ASSERT_FALSE(over.has_value());
    EXPECT_THAT(over.error().problem, ::testing::HasSubstr("value out of range"));
}

}  // namespace
}  // namespace tunegrab::conf
