#include "fetch/track_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/audio.h"
#include "support/temp_dir.h"

namespace tunegrab::fetch {
namespace {

std::shared_future<media::Tags> TagsTitled(std::string title) {
    std::promise<media::Tags> ready;
    media::Tags tags;
    tags.title = std::move(title);
    ready.set_value(std::move(tags));
    return ready.get_future().share();
}

// The bytes a body gives in, the bounds it meets and who is to blame when it
// fails: a body past its bounds, or short of the length it announced, is
// this side's failure; one within them is written, its tags at its head.
TEST(TrackSink, CountsTagsAndBoundsTheBody) {
    testing::TempDir dir;
    const std::string body = testing::AudioOf("mark", "mp3", 2);
    const auto size = static_cast<std::int64_t>(body.size());
    struct Case {
        std::string what;
        std::int64_t announced;
        std::int64_t most;
        std::string error;  // empty: the body is the track
    };
    for (const Case& c : std::vector<Case>{
             {"as announced", size, size, ""},
             {"no length, under the cap", -1, size, ""},
             {"past the cap", -1, size - 1, "the body goes on past"},
             {"short of its length", size + 5, size + 5, "announced"},
         }) {
        auto file = utils::ReplacementFile::Create((dir / "t.mp3").string(), 0644);
        ASSERT_TRUE(file.has_value());
        std::int64_t advanced = 0;
        TrackSink sink(
            *file, "mp3", TagsTitled("Ours"), {c.announced, c.most, dir.path().string(), 0},
            [&advanced](std::int64_t bytes) { advanced += bytes; }, [] {});
        auto taken = sink.Take(body);
        Result<> ended = taken ? sink.End(size) : taken;
        if (c.error.empty()) {
            ASSERT_TRUE(ended.has_value()) << c.what << ": " << ended.error().Text();
            EXPECT_TRUE(sink.Tagged()) << c.what;
            EXPECT_EQ(advanced, size) << c.what;
            ASSERT_TRUE(file->Commit().has_value());
            const std::string saved = testing::ReadText(dir / "t.mp3");
            EXPECT_TRUE(saved.starts_with("ID3")) << c.what;
            EXPECT_TRUE(saved.ends_with(body)) << c.what;
        } else {
            ASSERT_FALSE(ended.has_value()) << c.what;
            EXPECT_THAT(ended.error().Text(), ::testing::HasSubstr(c.error)) << c.what;
            EXPECT_TRUE(sink.Ours()) << c.what;
        }
    }
}

TEST(RoomFor, RefusesWhatWouldEatIntoTheMargin) {
    testing::TempDir dir;
    EXPECT_TRUE(RoomFor(dir.path().string(), 1, 0).has_value());
    auto refused = RoomFor(dir.path().string(), 1, std::int64_t{1} << 60);
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error().Text(), ::testing::HasSubstr("kept free"));
}

}  // namespace
}  // namespace tunegrab::fetch
