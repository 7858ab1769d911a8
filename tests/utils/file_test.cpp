#include "utils/file.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST(ReplacementFile, FailedCommitLeavesNoTemporaryFile) {
    TempDir dir;
    const auto target = dir / "occupied";
    std::filesystem::create_directory(target);
    std::filesystem::create_directory(target / "inside");

    {
        auto file = ReplacementFile::Create(target.string(), 0600);
        ASSERT_TRUE(file.has_value());
        auto committed = file->Commit();
        ASSERT_FALSE(committed.has_value());
        EXPECT_NE(committed.error().Text().find("rename"), std::string::npos);
    }
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

TEST(ReadFile, ReadsEverythingOrNamesThePath) {
    TempDir dir;
    std::string big(100'000, 'x');
    WriteText(dir / "big", big);
    auto content = ReadFile((dir / "big").string());
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(*content, big);

    auto missing = ReadFile((dir / "missing").string());
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().Text().find("missing"), std::string::npos);

    auto directory = ReadFile(dir.path().string());
    EXPECT_FALSE(directory.has_value());
}

}  // namespace
}  // namespace tunegrab::utils
