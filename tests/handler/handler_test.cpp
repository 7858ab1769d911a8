/*
 * Checks how lines are written out to a file and how failed tracks are read back from a log of
 * JSON records. The first test puts a symbolic link where the file should go and looks at both
 * ends of it afterwards. The second feeds in-memory streams to FailedTracksIn and compares the
 * tracks it returns with the messages it logs, which a captured default log collects.
 */
#include "handler/handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <spanstream>

#include "support/capture_writer.h"
#include "support/temp_dir.h"
#include "utils/file.h"

namespace tunegrab::handler {
namespace {

namespace fs = std::filesystem;

TEST(WriteToFile, ReplacesTheFileWholeAndNeverWritesThroughALink) {
    testing::TempDir workspace;
    testing::WriteText(workspace / "elsewhere", "precious");
    fs::create_symlink(workspace / "elsewhere", workspace / "tunegrab.log");

    ASSERT_TRUE(WriteToFile(workspace.path().string(), "tunegrab.log", {"a", "b"}).has_value());
    EXPECT_FALSE(fs::is_symlink(workspace / "tunegrab.log"));
    EXPECT_EQ(testing::ReadText(workspace / "tunegrab.log"), "a\nb\n");
    EXPECT_EQ(testing::ReadText(workspace / "elsewhere"), "precious");
    // With a mask of 022 this is 0666 & ~022, that is 0644, the mode a plain open would give; a
    // file kept from mkstemp would still have 0600.
    EXPECT_EQ(testing::PermissionBits(workspace / "tunegrab.log"),
              0666u & ~static_cast<unsigned>(utils::FileCreationMask()));
    EXPECT_TRUE(testing::TemporaryFilesUnder(workspace.path()).empty());
}

// A log of a million bad records is read a record at a time, each kind of
// fault said once, and a log that goes on past what any run writes stops
// being read.
TEST(FailedTracksIn, SaysEachKindOfFaultOnceAndStopsAtItsBound) {
    testing::CapturedDefaultLog log;
    const std::string good =
        R"({"name":"A - B.mp3","url":"http://x/1.mp3","service":"kuwo","directory":"D"})";
    std::string text = good + "\n";
    for (int i = 0; i < 1'000; ++i) text += "{}\n";
    // Records count from 1 and the good one comes first, so the empty ones are 2 to 1001 and this
    // one is 1002.
    text += R"({"name":"../x.mp3","url":"u","service":"kuwo","directory":"D"})";
    std::ispanstream text_stream(std::span<const char>(text.data(), text.size()));
    auto tracks = FailedTracksIn(*text_stream.rdbuf());
    ASSERT_TRUE(tracks.has_value());
    EXPECT_EQ(tracks->size(), 1u);
    const std::string said = log.writer().All();
    EXPECT_THAT(said, ::testing::HasSubstr(
                          "tunegrab.log: 1000 records, the first record 2 (), are left out: it "
                          "has no download address"));
    EXPECT_THAT(said, ::testing::HasSubstr("tunegrab.log: record 1002 (../x.mp3) is left out"));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2);

    std::string endless;
    // One record more than the bound, which is what sets off the message about the rest.
    for (int i = 0; i < 100'001; ++i) endless += good + "\n";
    std::ispanstream endless_stream(std::span<const char>(endless.data(), endless.size()));
    auto bounded = FailedTracksIn(*endless_stream.rdbuf());
    ASSERT_TRUE(bounded.has_value());
    EXPECT_EQ(bounded->size(), 100'000u);
    EXPECT_THAT(log.writer().All(),
                ::testing::HasSubstr("more than 100000 records; the rest are left out"));
}

}  // namespace
}  // namespace tunegrab::handler
