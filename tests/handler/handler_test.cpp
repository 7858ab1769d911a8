#include "handler/handler.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "utils/file.h"

namespace tunegrab::handler {
namespace {

namespace fs = std::filesystem;

TEST(WriteToFile, ReplacesTheFileWholeAndNeverWritesThroughALink) {
    testing::TempDir workspace;
    testing::WriteText(workspace / "elsewhere", "precious");
    fs::create_symlink(workspace / "elsewhere", workspace / "tunegrab.log");

    ASSERT_TRUE(writeToFile(workspace.path().string(), "tunegrab.log", {"a", "b"}).has_value());
    EXPECT_FALSE(fs::is_symlink(workspace / "tunegrab.log"));
    EXPECT_EQ(testing::ReadText(workspace / "tunegrab.log"), "a\nb\n");
    EXPECT_EQ(testing::ReadText(workspace / "elsewhere"), "precious");
    EXPECT_EQ(testing::PermissionBits(workspace / "tunegrab.log"),
              0666u & ~static_cast<unsigned>(utils::FileCreationMask()));
    EXPECT_TRUE(testing::TemporaryFilesUnder(workspace.path()).empty());
}

}  // namespace
}  // namespace tunegrab::handler
