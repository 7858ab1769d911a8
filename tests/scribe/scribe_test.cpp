/*
 * Checks the scribe logger by comparing the exact bytes that reach its writer: header layout,
 * escaping and masking of text, level filtering, and the ways panic and fatal calls end. Most
 * tests build a Logger on a CaptureWriter with an injected clock, so a whole line can be compared
 * as a literal. The fixture pins the local zone for the length of a test, which the expected dates
 * and times rely on. The default-logger test instead runs on the process-wide logger and matches a
 * pattern, while the fatal test needs a child process.
 */
#include "scribe/scribe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

#include "support/capture_writer.h"
#include "utils/error.h"

namespace scribe {
namespace {

using tunegrab::testing::CaptureWriter;
using namespace std::chrono;

// 2019-10-12 21:07:45.123456789 UTC, which is 05:07:45 on the 13th at UTC+8.
const system_clock::time_point kInstant =
    sys_days(year(2019) / 10 / 12) + hours(21) + minutes(7) + seconds(45) + nanoseconds(123456789);

// Holds the sink and the clock counter that the loggers from MakeLogger refer to. A logger must
// therefore not outlive the test body.
class ScribeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed zone without relying on installed zone data.
        const char* zone = std::getenv("TZ");
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid once the variable changes. An unset variable is kept apart from one set to an
        // empty string.
        saved_zone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
    }
    // Puts TZ back as SetUp found it, removing it if it was not set. The second tzset is needed
    // because the C library keeps the zone it last loaded.
    void TearDown() override {
        if (saved_zone_) {
            ::setenv("TZ", saved_zone_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

    // The clock returns kInstant on each call and counts the call, so a test can tell both what
    // time was printed and whether the time was asked for at all.
    Logger MakeLogger(std::string prefix, int flag) {
        return Logger(sink_, std::move(prefix), flag, [this] {
            ++clock_reads_;
            return kInstant;
        });
    }

    CaptureWriter sink_;
    std::atomic<int> clock_reads_{0};  // the clock is read from logging threads
    std::optional<std::string> saved_zone_;
};

TEST_F(ScribeTest, HeaderFollowsTheFlags) {
    struct Case {
        int flag;
        std::string prefix;
        std::string expected;
    };
    // FlagMicroseconds brings the time with it even without FlagTime, and the fraction is cut, not
    // rounded: 123456789 ns prints as .123456. FlagUTC alone prints nothing; with a date it moves
    // the day back from the 13th to the 12th.
    const std::vector<Case> cases = {
        {0, "", "[INFO] m\n"},
        {FlagDate, "", "2019/10/13 [INFO] m\n"},
        {FlagTime, "", "05:07:45 [INFO] m\n"},
        {FlagDate | FlagTime, "", "2019/10/13 05:07:45 [INFO] m\n"},
        {FlagMicroseconds, "", "05:07:45.123456 [INFO] m\n"},
        {FlagDate | FlagTime | FlagUTC, "", "2019/10/12 21:07:45 [INFO] m\n"},
        {FlagUTC, "", "[INFO] m\n"},
        {FlagDate | FlagTime, "app: ", "app: 2019/10/13 05:07:45 [INFO] m\n"},
    };
    for (const Case& c : cases) {
        // A fresh sink for each case, since All() would otherwise also return the lines of the
        // cases before.
        CaptureWriter sink;
        Logger logger(sink, c.prefix, c.flag, [] { return kInstant; });
        logger.Info("m");
        EXPECT_EQ(sink.All(), c.expected) << "flags " << c.flag;
    }
}

TEST_F(ScribeTest, FileFlagsWriteTheLocation) {
    struct Case {
        int flag;
        std::string file;
        std::string expected;
    };
    // With both flags set the short form wins. A slash at the very start is not taken as a
    // directory to strip, so "/song.cpp" stays whole.
    const std::vector<Case> cases = {
        {FlagLongFile, "/src/app/song.cpp", "[WARN] /src/app/song.cpp:23: "},
        {FlagShortFile, "/src/app/song.cpp", "[WARN] song.cpp:23: "},
        {FlagLongFile | FlagShortFile, "/src/app/song.cpp", "[WARN] song.cpp:23: "},
        {FlagShortFile, "song.cpp", "[WARN] song.cpp:23: "},
        {FlagShortFile, "/song.cpp", "[WARN] /song.cpp:23: "},
    };
    for (const Case& c : cases) {
        Logger logger = MakeLogger("", c.flag);
        std::string header;
        // Called directly because the public logging calls take the location from their caller,
        // which would leave no way to try made-up paths. The instant goes unprinted, as no case
        // sets a date or time flag.
        logger.FormatHeader(header, kInstant, c.file, 23, LevelWarn);
        EXPECT_EQ(header, c.expected) << "flags " << c.flag << " file " << c.file;
    }
}

TEST_F(ScribeTest, LocationIsTheCallersLine) {
    Logger logger = MakeLogger("", FlagShortFile);
    // The Errorf call must stay on the line right after this one, or the expected number is wrong.
    const int line = __LINE__ + 1;
    logger.Errorf("{}", "x");
    EXPECT_EQ(sink_.All(), "[ERROR] scribe_test.cpp:" + std::to_string(line) + ": x\n");
}

// Much of what is logged comes from outside: a line break, a carriage
// return or a terminal escape in it shows as an escape, so that one message
// stays one line and nothing reaches the terminal as a command.
TEST_F(ScribeTest, EveryMessageIsExactlyOneLineWithItsControlCharactersEscaped) {
    // The two forms treat a final line break differently: Infof takes it as the end of the line,
    // while Info escapes it as part of the value. WithCause sends its two lines in a single write,
    // so another thread cannot get between them.
    Logger logger = MakeLogger("", 0);
    logger.Infof("ends\n");
    logger.Infof("two\nlines");
    logger.Infof("");
    logger.Info("plain\n");
    logger.Info();
    logger.Errorf("{}", "\x1b[2J\x1b]0;PWNED\x07\r\nFAKE [INFO] Download complete\t\x7f");
    logger.WithCause(scribe::LevelError, "Download error", "no\rpe");
    EXPECT_THAT(
        sink_.Writes(),
        ::testing::ElementsAre(
            "[INFO] ends\n", "[INFO] two\\nlines\n", "[INFO] \n", "[INFO] plain\\n\n", "[INFO] \n",
            "[ERROR] \\x1b[2J\\x1b]0;PWNED\\x07\\r\\nFAKE [INFO] Download complete\\t\\x7f\n",
            "[ERROR] Download error\n[ERROR] cause: no\\rpe\n"));
}

// Every line, a cause line as much as a message, goes through the masker
// the program hands over, before its controls are escaped.
TEST_F(ScribeTest, EveryLineGoesThroughTheMasker) {
    Logger logger = MakeLogger("", 0);
    logger.SetMasker([](std::string_view text) {
        std::string masked(text);
        // The replacement holds a raw line break on purpose: it comes out as \n in the expected
        // text only if escaping runs after masking. The loop ends because the replacement does not
        // contain "key" itself.
        for (std::size_t at; (at = masked.find("key")) != std::string::npos;) {
            masked.replace(at, 3, "\n…");
        }
        return masked;
    });
    logger.Warnf("retry 1 of 3: {}", "key");
    logger.WithCause(scribe::LevelError, "Download error", "a key");
    EXPECT_THAT(sink_.Writes(), ::testing::ElementsAre("[WARN] retry 1 of 3: \\n…\n",
                                                       "[ERROR] Download error\n[ERROR] cause: a \\n…\n"));
}

// What a terminal would take as a control or a change of direction is
// shown escaped too; every other character, in any script, as it is.
TEST(Escaped, C1ControlsDirectionMarksAndStrayBytes) {
    struct Case {
        std::string text;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{
             {"\u5b8b\u51ac\u91ce \u00e9", "\u5b8b\u51ac\u91ce \u00e9"},
             {"a\u009b31mb", "a\\u009b31mb"},  // CSI as a character
             {"a\x9b"
              "31mb",
              "a\\x9b31mb"},  // CSI as a stray byte
             {"evil\u202egpj.exe", "evil\\u202egpj.exe"},
             {"\u2066x\u2069\u200f", "\\u2066x\\u2069\\u200f"},
             {"cut \xe5\xae", "cut \\xe5\\xae"},  // a character cut short
             {"\xc0\xaf", "\\xc0\\xaf"},          // an overlong slash
             {"\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
         }) {
        EXPECT_EQ(Escaped(c.text), c.shown) << c.shown;
    }
}

TEST_F(ScribeTest, PlainFormSeparatesValuesWithBlanks) {
    Logger logger = MakeLogger("", 0);
    // Values of different types are joined by one blank each, and an Error shows as its message.
    logger.Warn("text", 1, tunegrab::Error("broken pipe"));
    logger.Warnf("{} has {} tracks", "album", 12);
    EXPECT_THAT(sink_.Writes(), ::testing::ElementsAre("[WARN] text 1 broken pipe\n",
                                                       "[WARN] album has 12 tracks\n"));
}

TEST_F(ScribeTest, ThresholdDropsLowerLevelsWithoutReadingTheClock) {
    Logger logger = MakeLogger("", FlagTime);
    logger.Debug("hidden");
    logger.Debugf("hidden {}", 1);
    EXPECT_EQ(sink_.All(), "");
    // FlagTime is set, so a line that got as far as its header would have read the clock. A count
    // of zero shows that the level is checked first.
    EXPECT_EQ(clock_reads_, 0);

    logger.SetLevel(LevelDebug);
    logger.Debug("shown");
    EXPECT_EQ(sink_.All(), "05:07:45 [DEBUG] shown\n");
}

// Values outside the enum go to the nearest end: -3 becomes LevelDebug and 9 becomes LevelFatal.
TEST_F(ScribeTest, SetLevelClampsToTheKnownLevels) {
    Logger logger = MakeLogger("", 0);
    EXPECT_EQ(logger.Level(), LevelInfo);
    logger.SetLevel(static_cast<LogLevel>(-3));
    EXPECT_EQ(logger.Level(), LevelDebug);
    logger.SetLevel(static_cast<LogLevel>(9));
    EXPECT_EQ(logger.Level(), LevelFatal);
}

TEST_F(ScribeTest, PanicThrowsTheMessageEvenWhenDropped) {
    Logger logger = MakeLogger("", 0);
    try {
        logger.Panic("gone", 7);
        FAIL() << "Panic returned";
    } catch (const PanicError& panic) {
        // The exception carries the message with its line break but without the level header.
        EXPECT_STREQ(panic.what(), "gone 7\n");
    }
    EXPECT_EQ(sink_.All(), "[PANIC] gone 7\n");

    // LevelFatal is above the panic level, so the line is dropped, yet the exception must still
    // come: callers rely on Panicf not returning.
    logger.SetLevel(LevelFatal);
    EXPECT_THROW(logger.Panicf("quiet {}", 1), PanicError);
    EXPECT_EQ(sink_.All(), "[PANIC] gone 7\n");
}

TEST_F(ScribeTest, FatalWritesThenExitsWithStatusOne) {
    // The statement runs in a child process, whose memory the parent cannot read. It therefore
    // logs to descriptor 2, the stream that the death test matches, instead of to sink_.
    EXPECT_EXIT(
        {
            FdWriter standard_error(2);
            Logger logger(standard_error, "", 0);
            logger.SetLevel(LevelFatal);
            logger.Fatalf("cannot go on: {}", "disk");
        },
        ::testing::ExitedWithCode(1), "^\\[FATAL\\] cannot go on: disk\n$");
}

TEST_F(ScribeTest, ConcurrentLinesNeverInterleave) {
    Logger logger = MakeLogger("", FlagDate | FlagTime);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) logger.Infof("thread {} line {}", t, i);
        });
    }
    for (auto& thread : threads) thread.join();

    // MatchesRegex must match the whole write, so two lines run together or a line cut in half
    // both fail. The raw string's line break is part of the pattern.
    const auto line = ::testing::MatchesRegex(
        R"(2019/10/13 05:07:45 \[INFO\] thread [0-7] line [0-9]+
)");
    const auto writes = sink_.Writes();
    // Eight threads of 200 lines give 1,600 writes: one write for each line, none lost.
    ASSERT_EQ(writes.size(), 8u * 200u);
    for (const auto& write : writes) EXPECT_THAT(write, line);
}

TEST(ScribeDefault, WritesDateTimeAndLevelWithoutPrefixOrLocation) {
    EXPECT_EQ(Default().Flags(), FlagDate | FlagTime);
    EXPECT_EQ(Default().Prefix(), "");

    // Must be in place before the first line is logged. It also undoes the SetLevel below when the
    // test ends, so the lower threshold does not leak into other tests.
    tunegrab::testing::CapturedDefaultLog log;
    Info("ready");
    Debug("dropped at the default threshold");
    EXPECT_THAT(log.writer().All(),
                ::testing::MatchesRegex(R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} )"
                                        R"(\[INFO\] ready
)"));

    SetLevel(LevelDebug);
    Debugf("now {}", "shown");
    EXPECT_THAT(log.writer().All(), ::testing::HasSubstr("[DEBUG] now shown\n"));
}

TEST(ScribeItoa, PadsToTheWidth) {
    struct Case {
        std::uint64_t value;
        int width;
        std::string expected;
    };
    // The width is a minimum: 123 at width 2 keeps its three digits, and 0 at width 0 still prints
    // one. The largest 64-bit value needs 20 digits, which is also the widest padding tried.
    const std::vector<Case> cases = {
        {0, 1, "0"},
        {0, 0, "0"},
        {7, 2, "07"},
        {123, 2, "123"},
        {2019, 4, "2019"},
        {5, 6, "000005"},
        {std::numeric_limits<std::uint64_t>::max(), 1, "18446744073709551615"},
        {1, 20, "00000000000000000001"},
    };
    for (const Case& c : cases) {
        // Starts with a character so that overwriting the string instead of appending to it would
        // show.
        std::string out = ">";
        AppendPadded(out, c.value, c.width);
        EXPECT_EQ(out, ">" + c.expected) << c.value << " width " << c.width;
    }
}

}  // namespace
}  // namespace scribe
