#include "utils/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tunegrab::utils {
namespace {

using tunegrab::testing::PermissionBits;
using tunegrab::testing::TempDir;
using tunegrab::testing::WriteText;

TEST(TrimInvalidFilePathChars, TrimsThenRemovesForbiddenCharacters) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"  a/b:c?d  ", "abcd"},
        {"song ?", "song "},
        {"? song", " song"},
        {" .. ", ""},
        {".", ""},
        {"...", "..."},
        {"a...b", "a...b"},
        {"\\/:*?\"<>|", ""},
        {"Jay Chou - Qing Hua Ci.mp3", "Jay Chou - Qing Hua Ci.mp3"},
        {"\u00A0\u3000name\u2003\u00A0", "name"},
        {"in\u3000side", "in\u3000side"},
        {"\t\nname\r\n", "name"},
        {"a\tb\nc\x1b[31md\x7F", "abc[31md"},
        {std::string("cut\0off", 7), "cutoff"},
        {"\xFF name \xFE", "\xFF name \xFE"},
        {"周杰伦 - 青花瓷.mp3", "周杰伦 - 青花瓷.mp3"},
        // C1 controls and direction marks: "bidi\u202Eqmp3.exe" shows as "…exe.mp3"
        {"bidi\u202Eqmp3.exe", "bidiqmp3.exe"},
        {"a\u2066b\u2069c\u200Fd\u200Ee\u061Cf\u202Ag", "abcdefg"},
        {"c1\u0085\u009B[2J", "c1[2J"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimInvalidFilePathChars(c.name), c.expected) << "name: " << c.name;
    }
}

TEST(FitName, CutsWhatTheFileSystemWouldNotTakeAtACharacter) {
    const std::string han = "\xe6\xad\x8c";  // 3 bytes
    std::string hans;
    for (int i = 0; i < 100; ++i) hans += han;  // 300 bytes
    struct Case {
        std::string name;
        Cut cut_at;
        std::string fitting;
    };
    for (const Case& c : std::vector<Case>{
             {std::string(255, 'a'), Cut::kBeforeExtension, std::string(255, 'a')},
             {std::string(300, 'a') + ".mp3", Cut::kBeforeExtension,
              std::string(251, 'a') + ".mp3"},
             // at a character boundary: 83 characters and a byte would be 250
             {"x" + hans + ".flac", Cut::kBeforeExtension, "x" + hans.substr(0, 83 * 3) + ".flac"},
             {hans, Cut::kAtEnd, hans.substr(0, 85 * 3)},
             {"Vol. " + hans, Cut::kAtEnd, ("Vol. " + hans).substr(0, 5 + 83 * 3)},
             // white space at the cut goes; an extension of no sane length is cut too
             {std::string(250, 'a') + "     b.mp3", Cut::kBeforeExtension,
              std::string(250, 'a') + ".mp3"},
             {"a." + std::string(300, 'b'), Cut::kBeforeExtension, "a." + std::string(253, 'b')},
         }) {
        const std::string fitting = FitName(c.name, c.cut_at);
        EXPECT_EQ(fitting, c.fitting) << c.name.size();
        EXPECT_LE(fitting.size(), kLongestFileName);
    }
}

TEST(ExistsPath, ReportsPresenceAndExaminationFailures) {
    TempDir dir;
    WriteText(dir / "file", "x");

    EXPECT_EQ(ExistsPath((dir / "file").string()).first, true);
    EXPECT_FALSE(ExistsPath((dir / "file").string()).second.has_value());

    auto [missing, no_error] = ExistsPath((dir / "missing").string());
    EXPECT_FALSE(missing);
    EXPECT_FALSE(no_error.has_value());

    // A name too long for the file system cannot be there.
    auto [too_long, none] = ExistsPath((dir / std::string(300, 'n')).string());
    EXPECT_FALSE(too_long);
    EXPECT_FALSE(none.has_value());

    // A path that cannot be examined for another reason counts as existing.
    auto [exists, failure] = ExistsPath((dir / "file" / "child").string());
    // The parent is a plain file, so the lookup fails instead of finding nothing.
    EXPECT_TRUE(exists);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->Text().find("child"), std::string::npos);
}

TEST(BuildPathIfNotExist, CreatesMissingParentsWithMode755) {
    TempDir dir;
    // With 022 masked, 0777 becomes 0755 whatever mask the test was started with. The mask is
    // process-wide, so it is put back right after the call.
    const mode_t previous = ::umask(022);
    const auto nested = dir / "a" / "b" / "c";
    EXPECT_TRUE(BuildPathIfNotExist(nested.string()).has_value());
    ::umask(previous);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_EQ(PermissionBits(dir / "a"), 0755u);
    EXPECT_EQ(PermissionBits(nested), 0755u);

    // Already there: nothing to do, no error.
    EXPECT_TRUE(BuildPathIfNotExist(nested.string()).has_value());
}

TEST(BuildPathIfNotExist, FileInTheWay) {
    TempDir dir;
    WriteText(dir / "downloads", "not a directory");
    // Something exists at the path itself: no error here, later writes report it.
    EXPECT_TRUE(BuildPathIfNotExist((dir / "downloads").string()).has_value());

    auto below = BuildPathIfNotExist((dir / "downloads" / "album").string());
    ASSERT_FALSE(below.has_value());
    EXPECT_NE(below.error().Text().find("album"), std::string::npos);
}

}  // namespace
}  // namespace tunegrab::utils
