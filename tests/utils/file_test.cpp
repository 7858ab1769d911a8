#include "utils/file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

namespace tunegrab::utils {
namespace {

using tunegrab::testing::PermissionBits;
using tunegrab::testing::ReadText;
using tunegrab::testing::TempDir;
using tunegrab::testing::WriteText;

std::size_t EntriesIn(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

TEST(ReplacementFile, CommitReplacesTheTargetWithTheOwnerOnlyMode) {
    TempDir dir;
    const auto target = dir / "settings.json";
    WriteText(target, "old");
    std::filesystem::permissions(target, std::filesystem::perms(0644));

    auto file = ReplacementFile::Create(target.string(), 0600);
    ASSERT_TRUE(file.has_value()) << file.error().Text();
    ASSERT_TRUE(file->Write("new content").has_value());
    // Readers still see the old file until the commit.
    EXPECT_EQ(ReadText(target), "old");
    ASSERT_TRUE(file->Commit().has_value());

    EXPECT_EQ(ReadText(target), "new content");
    EXPECT_EQ(PermissionBits(target), 0600u);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// A settled file replaces its target as a committed one does, held back
// (a part page) bytes and all; settled and never put in place, it leaves
// nothing behind.
TEST(ReplacementFile, SettledFilesReplaceTheTargetOrLeaveNothing) {
    TempDir dir;
    const auto target = dir / "song.lrc";
    WriteText(target, "old");
    {
        auto file = ReplacementFile::Create(target.string(), 0644);
        ASSERT_TRUE(file.has_value()) << file.error().Text();
        ASSERT_TRUE(file->Write(std::string(5000, 'l')).has_value());
        ASSERT_TRUE(file->Settle().has_value());
        EXPECT_EQ(ReadText(target), "old");
        ASSERT_TRUE(file->CommitSettled().has_value());
        EXPECT_TRUE(ReplacementFile::SyncDirectoryOf(target.string()).has_value());
    }
    EXPECT_EQ(ReadText(target), std::string(5000, 'l'));
    {
        auto file = ReplacementFile::Create(target.string(), 0644);
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->Write("never placed").has_value());
        ASSERT_TRUE(file->Settle().has_value());
    }
    EXPECT_EQ(ReadText(target), std::string(5000, 'l'));
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(ReplacementFile, PiecesOfEverySizeArriveWholeAndInOrder) {
    TempDir dir;
    const auto target = dir / "track.mp3";
    auto file = ReplacementFile::Create(target.string(), 0644);
    ASSERT_TRUE(file.has_value()) << file.error().Text();
    std::string expected;
    const auto next_piece = [&](std::size_t size) {
        // Each byte tells its place, so a piece out of order shows.
        std::string piece;
        for (std::size_t i = 0; i < size; ++i) {
            piece += static_cast<char>((expected.size() + i) * 131 % 251);
        }
        expected += piece;
        return piece;
    };
    const auto write = [&](std::size_t size) {
        ASSERT_TRUE(file->Write(next_piece(size)).has_value());
    };
    // The way a body comes straight from its connection.
    const auto take = [&](std::size_t size) {
        const std::string piece = next_piece(size);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], piece.data(), piece.size()), static_cast<ssize_t>(size));
        ::close(ends[1]);
        EXPECT_TRUE(file->TakeFrom(ends[0], static_cast<std::int64_t>(size)).has_value());
        ::close(ends[0]);
    };
    // Pieces that end inside a page, on a boundary, and across several.
    for (const std::size_t size : {1, 4095, 1, 4096, 5000, 0, 16384, 3, 8191, 12289}) write(size);
    // What goes to the file ends on a page boundary; the rest waits.
    EXPECT_EQ(std::filesystem::file_size(file->TemporaryPath()) % 4096, 0u);
    EXPECT_LT(expected.size() - std::filesystem::file_size(file->TemporaryPath()), 4096u);
    // Readers of the temporary file see all of it once flushed, and writing
    // goes on from there.
    ASSERT_TRUE(file->Flush().has_value());
    EXPECT_TRUE(ReadText(file->TemporaryPath()) == expected);
    for (const std::size_t size : {10, 4086, 4096, 7}) write(size);
    // Taken pieces come after what was held back, and writing goes on after them.
    take(5000);
    write(100);
    take(3);
    for (const std::size_t size : {4000, 9000}) write(size);
    ASSERT_TRUE(file->Commit().has_value());
    EXPECT_TRUE(ReadText(target) == expected);
}

// Commits at once in one directory, each followed by the sync of its
// directory that one of them may make for all: every one lands whole.
TEST(ReplacementFile, CommitsAtOnceInOneDirectoryAllLand) {
    testing::TempDir dir;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&, i] {
            const std::string target = (dir / ("t" + std::to_string(i))).string();
            auto file = ReplacementFile::Create(target, 0600);
            if (!file || !file->Write(std::to_string(i)) || !file->Commit()) ++failures;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(testing::ReadText(dir / ("t" + std::to_string(i))), std::to_string(i));
    }
}

TEST(ReplacementFile, UncommittedFileIsRemovedAndTheTargetKept) {
    TempDir dir;
    const auto target = dir / "track.mp3";
    WriteText(target, "good earlier download");
    {
        auto file = ReplacementFile::Create(target.string(), 0644);
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->Write("half").has_value());
        EXPECT_TRUE(std::filesystem::exists(file->TemporaryPath()));
    }
    EXPECT_EQ(ReadText(target), "good earlier download");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(ReplacementFile, TargetThatCouldNeverBeReplacedIsRefusedUpFront) {
    TempDir dir;
    std::filesystem::create_directory(dir / "occupied");
    for (const std::string& name : {std::string("occupied"), std::string(256, 'n')}) {
        auto file = ReplacementFile::Create((dir / name).string(), 0600);
        ASSERT_FALSE(file.has_value()) << name;
        EXPECT_NE(file.error().Text().find(name), std::string::npos);
    }
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(ReplacementFile, FailedCommitLeavesNoTemporaryFile) {
    TempDir dir;
    const auto target = dir / "occupied";
    {
        auto file = ReplacementFile::Create(target.string(), 0600);
        ASSERT_TRUE(file.has_value());
        // Something else puts a directory there during the transfer.
        std::filesystem::create_directory(target);
        std::filesystem::create_directory(target / "inside");
        auto committed = file->Commit();
        ASSERT_FALSE(committed.has_value());
        EXPECT_NE(committed.error().Text().find("rename"), std::string::npos);
    }
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

TEST(ReplacementFile, NameThatFitsIsWrittenEvenWhenTheTemporaryNameWouldNot) {
    TempDir dir;
    // "a", 82 three-byte characters and ".mp3": 251 bytes, within the 255 a
    // directory entry may have, while the name plus the temporary suffix is not.
    std::string name = "a";
    for (int i = 0; i < 82; ++i) name += "\xe6\xad\x8c";
    name += ".mp3";
    const auto target = dir / name;
    auto file = ReplacementFile::Create(target.string(), 0644);
    ASSERT_TRUE(file.has_value()) << file.error().Text();
    const std::string temporary = std::filesystem::path(file->TemporaryPath()).filename();
    EXPECT_LE(temporary.size(), 255u);
    // Shortened at a character boundary, and still recognisable.
    EXPECT_EQ(temporary.find(".part-"), 241u);
    EXPECT_TRUE(name.starts_with(temporary.substr(0, 241)));
    ASSERT_TRUE(file->Write("song").has_value());
    ASSERT_TRUE(file->Commit().has_value());
    EXPECT_EQ(ReadText(target), "song");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(ReplacementFileDeathTest, NoTemporaryFileOutlivesTheRemovalBeforeExit) {
    TempDir dir;
    const auto target = dir / "track.mp3";
    EXPECT_EXIT(
        {
            auto before = ReplacementFile::Create(target.string(), 0644);
            RemoveTemporaryFilesBeforeExit();
            // A thread still at work neither leaves a new file behind nor
            // hears how its own file fared.
            std::atomic<bool> returned = false;
            std::thread([&] {
                auto after = ReplacementFile::Create(target.string(), 0644);
                returned = true;
            }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const bool removed = before && !std::filesystem::exists(before->TemporaryPath());
            std::_Exit(removed && !returned && EntriesIn(dir.path()) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(EntriesIn(dir.path()), 0u);
}

TEST(ReadFile, ReadsARegularFileWithinItsCapAndNothingElse) {
    TempDir dir;
    std::string big(100'000, 'x');
    WriteText(dir / "big", big);
    auto content = ReadFile((dir / "big").string(), big.size());
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(*content, big);

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    struct Case {
        std::string path;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {(dir / "missing").string(), "No such file"},
             {dir.path().string(), "not a regular file"},
             {(dir / "fifo").string(), "not a regular file"},  // and no wait for a writer
             {(dir / "zero").string(), "not a regular file"},
             {"/proc/self/status", ""},
         }) {
        auto read = ReadFile(c.path, 64 * 1024);
        if (c.error.empty()) {
            EXPECT_TRUE(read.has_value()) << c.path;
        } else {
            ASSERT_FALSE(read.has_value()) << c.path;
            EXPECT_THAT(read.error().Text(), ::testing::HasSubstr(c.error)) << c.path;
            EXPECT_THAT(read.error().Text(), ::testing::HasSubstr(c.path)) << c.path;
        }
    }
    auto over = ReadFile((dir / "big").string(), big.size() - 1);
    ASSERT_FALSE(over.has_value());
    EXPECT_THAT(over.error().Text(), ::testing::HasSubstr("larger than 99999 bytes"));
}

}  // namespace
}  // namespace tunegrab::utils
