#include "media/head_tags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>
#include <zlib.h>

#include <future>

#include "support/audio.h"
#include "support/temp_dir.h"

namespace tunegrab::media {
namespace {

using ::testing::HasSubstr;

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

TEST(HeadLength, ReadsTheHeadsOfMp3AndFlac) {
    struct Case {
        std::string type;
        std::string bytes;
        std::optional<std::size_t> length;
    };
    const std::string flac_blocks = "fLaC" + Bytes({0x00, 0, 0, 34}) + std::string(34, 'i') +
                                    Bytes({0x84, 0, 0, 8}) + std::string(8, 'c');
    for (const Case& c : std::vector<Case>{
             {"mp3", testing::SilentMp3(1), 0},
             {"mp3", "", std::nullopt},
             {"mp3", "ID", std::nullopt},
             {"mp3", "ID3" + Bytes({4, 0, 0, 0, 0}), std::nullopt},
             {"mp3", "ID3" + Bytes({4, 0, 0, 0, 0, 1, 0}), 10 + 128},
             {"mp3", "ID3" + Bytes({4, 0, 0x10, 0, 0, 0, 5}), 10 + 5 + 10},  // with a footer
             {"mp3", "ID3" + Bytes({3, 0, 0x10, 0, 0, 0, 5}), 10 + 5},       // v2.3 has none
             {"mp3", "ID3" + Bytes({4, 0, 0, 0, 0, 0x80, 0}), kNoHead},
             // A version or revision unknown is measured all the same.
             {"mp3", "ID3" + Bytes({9, 0, 0, 0, 0, 0, 0}), 10},
             {"mp3", "ID3" + Bytes({5, 0, 0x10, 0, 0, 0, 5}), 10 + 5 + 10},
             {"mp3", "ID3" + Bytes({4, 0xFF, 0, 0, 0, 1, 0}), 10 + 128},
             {"flac", flac_blocks + "audio", 4 + 4 + 34 + 4 + 8},
             {"flac", flac_blocks.substr(0, 20), std::nullopt},
             {"flac", "fL", std::nullopt},
             {"flac", testing::SilentMp3(1), kNoHead},
             {"m4a", testing::SilentM4a(1), kNoHead},
         }) {
        EXPECT_EQ(HeadLength(c.type, c.bytes), c.length) << c.type << " " << c.bytes.size();
    }
}

Tags Ours() {
    Tags tags;
    tags.title = "Title";
    tags.artists = {"One"};
    tags.service = "kuwo";
    tags.song_id = "1";
    tags.cover = std::make_shared<const std::string>("\xFF\xD8\xFF\xE0 cover", 10);
    tags.cover_type = "image/jpeg";
    return tags;
}

// An MP3 as a service sends it: its own ID3v2.3 tag in front, with a frame
// of its own, and an ID3v1 tag at the end.
std::string ServiceMp3(const testing::TempDir& dir) {
    const std::string path = (dir / "service.mp3").string();
    testing::WriteText(path, testing::AudioOf("mark", "mp3", 3));
    {
        TagLib::MPEG::File file(path.c_str());
        file.tag()->setTitle("Theirs");
        auto composer = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>("TCOM");
        composer->setText("Composer");
        file.ID3v2Tag(true)->addFrame(composer.release());
        file.save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                  TagLib::ID3v2::v3);
    }
    return testing::ReadText(path);
}

std::string Tagged(const std::string& type, const std::string& body, std::size_t chunk,
                   bool& tagged) {
    HeadTagger tagger(type, Ours());
    std::string file;
    const HeadTagger::Out out = [&file](std::string_view bytes) {
        file.append(bytes);
        return Result<>();
    };
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        EXPECT_TRUE(tagger.Write(std::string_view(body).substr(at, chunk), out));
    }
    EXPECT_TRUE(tagger.End(out));
    tagged = tagger.Tagged();
    return file;
}

// However the body arrives, the file holds the tags at its head, before the
// audio and what follows it; the service's own tag gives way to ours.
TEST(HeadTagger, PutsTheTagsAtTheHeadWhateverTheChunks) {
    testing::TempDir dir;
    const std::string service_mp3 = ServiceMp3(dir);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{16384}}) {
        for (const auto& [type, body] : std::vector<std::pair<std::string, std::string>>{
                 {"mp3", testing::AudioOf("mark", "mp3", 3)},
                 {"mp3", service_mp3},
                 {"flac", testing::AudioOf("mark", "flac", 200)},
             }) {
            const std::string what =
                type + " of " + std::to_string(body.size()) + " in " + std::to_string(chunk);
            bool tagged = false;
            const std::string bytes = Tagged(type, body, chunk, tagged);
            EXPECT_TRUE(tagged) << what;
            const std::string path = (dir / ("t." + type)).string();
            testing::WriteText(path, bytes);
            ASSERT_TRUE(DropTrailingTags(path, type)) << what;
            const std::string saved = testing::ReadText(path);
            EXPECT_EQ(testing::TextOf(saved), "mark") << what;
            EXPECT_NEAR(*AudioSeconds(path, type), type == "mp3" ? 3 : 200, 1) << what;
            if (type == "mp3") {
                EXPECT_EQ(saved.find("ID3", 3), std::string::npos) << what;
                TagLib::MPEG::File file(path.c_str());
                ASSERT_TRUE(file.hasID3v2Tag()) << what;
                EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 4u);
                EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "Title") << what;
                EXPECT_EQ(file.ID3v2Tag()->frameListMap()["APIC"].size(), 1u) << what;
                EXPECT_FALSE(file.hasID3v1Tag()) << what;
                EXPECT_FALSE(file.ID3v2Tag()->frameListMap().contains("TCOM")) << what;
            } else {
                TagLib::FLAC::File file(path.c_str());
                ASSERT_NE(file.xiphComment(), nullptr) << what;
                EXPECT_EQ(file.xiphComment()->title().to8Bit(true), "Title") << what;
                EXPECT_EQ(file.pictureList().size(), 1u) << what;
            }
        }
    }
}

// Tags still on their way hold a whole head, never the caller: they go in
// once they came, by the body's end at the latest, and a body that would
// have to be held too long goes on untagged.
TEST(HeadTagger, HoldsAWholeHeadForTagsOnTheirWay) {
    const std::string body = testing::AudioOf("mark", "mp3", 3);
    const std::string big(HeadTagger::kMostHeld + 1, 'x');
    enum class Arrive { kMidway, kAtTheEnd, kTooLate };
    for (const Arrive arrive : {Arrive::kMidway, Arrive::kAtTheEnd, Arrive::kTooLate}) {
        const std::string& sent = arrive == Arrive::kTooLate ? big : body;
        std::promise<Tags> coming;
        HeadTagger tagger("mp3", coming.get_future().share());
        std::string file;
        const HeadTagger::Out out = [&file](std::string_view bytes) {
            file.append(bytes);
            return Result<>();
        };
        const std::size_t half = sent.size() / 2;
        ASSERT_TRUE(tagger.Write(std::string_view(sent).substr(0, half), out));
        EXPECT_TRUE(file.empty());
        if (arrive == Arrive::kMidway) coming.set_value(Ours());
        ASSERT_TRUE(tagger.Write(std::string_view(sent).substr(half), out));
        if (arrive != Arrive::kMidway) {
            EXPECT_EQ(file.empty(), arrive == Arrive::kAtTheEnd);
            coming.set_value(Ours());
        }
        ASSERT_TRUE(tagger.End(out));
        EXPECT_EQ(tagger.Tagged(), arrive != Arrive::kTooLate);
        if (arrive == Arrive::kTooLate) {
            EXPECT_EQ(file, big);
        } else {
            EXPECT_TRUE(file.starts_with("ID3"));
            EXPECT_THAT(file, HasSubstr("Title"));
            EXPECT_TRUE(file.ends_with(body));
        }
    }
}

// What it cannot read, or would have to hold too much of, goes to the file
// as it came, untagged, for the tags to be written afterwards.
TEST(HeadTagger, PassesOnWhatItCannotTag) {
    const std::string huge_flac = "fLaC" + Bytes({0x00, 0x7F, 0xFF, 0xFF}) + "info";
    struct Case {
        std::string what;
        std::string type;
        std::string body;
    };
    for (const Case& c : std::vector<Case>{
             {"another type", "m4a", testing::AudioOf("mark", "m4a", 3)},
             {"FLAC blocks longer than are held", "flac", huge_flac},
             {"no FLAC", "flac", testing::SilentMp3(1)},
         }) {
        bool tagged = true;
        EXPECT_EQ(Tagged(c.type, c.body, 3, tagged), c.body) << c.what;
        EXPECT_FALSE(tagged) << c.what;
    }
    // A head too long to hold goes on at once, not once it has all come.
    HeadTagger tagger("flac", Ours());
    std::string file;
    ASSERT_TRUE(tagger.Write(huge_flac, [&file](std::string_view bytes) {
        file.append(bytes);
        return Result<>();
    }));
    EXPECT_EQ(file, huge_flac);
}

// The body's own ID3v2 tag is left out by the size it declares, never read:
// one of frames that would expand a thousandfold adds nothing to the file,
// and a body that is nothing but a tag leaves nothing.
TEST(HeadTagger, LeavesOutTheBodysOwnTagUnread) {
    // A frame flagged compressed (0x09: compressed, with its data length),
    // holding 16 MiB of zeros in a few KiB.
    std::string zeros(16 << 20, '\0');
    std::string packed(compressBound(zeros.size()), '\0');
    uLongf packed_size = packed.size();
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                       reinterpret_cast<const Bytef*>(zeros.data()), zeros.size()),
              Z_OK);
    packed.resize(packed_size);
    const auto synchsafe = [](std::size_t value) {
        return Bytes({static_cast<int>(value >> 21 & 0x7F), static_cast<int>(value >> 14 & 0x7F),
                      static_cast<int>(value >> 7 & 0x7F), static_cast<int>(value & 0x7F)});
    };
    const std::string frame_body = synchsafe(zeros.size()) + packed;
    const std::string frame = "PRIV" + synchsafe(frame_body.size()) + Bytes({0, 0x09}) + frame_body;
    const std::string own_tag = "ID3" + Bytes({4, 0, 0}) + synchsafe(frame.size()) + frame;
    // The same under heads this knows no version of.
    const std::string version_5 = "ID3" + Bytes({5, 0, 0}) + own_tag.substr(6);
    const std::string revision_ff = "ID3" + Bytes({4, 0xFF, 0}) + own_tag.substr(6);
    const std::string audio = testing::AudioOf("mark", "mp3", 3);
    const std::string huge_id3 = "ID3" + Bytes({4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}) + "frames";

    testing::TempDir dir;
    for (const std::size_t chunk : {std::size_t{5}, std::size_t{16384}}) {
        for (const std::string& body : {own_tag + audio, own_tag + own_tag + audio,
                                        version_5 + audio, revision_ff + own_tag + audio}) {
            bool tagged = false;
            const std::string bytes = Tagged("mp3", body, chunk, tagged);
            EXPECT_TRUE(tagged);
            EXPECT_LT(bytes.size(), audio.size() + 4096);  // our tag and the audio
            EXPECT_EQ(bytes.find("PRIV"), std::string::npos);
            const std::string path = (dir / "t.mp3").string();
            testing::WriteText(path, bytes);
            EXPECT_EQ(testing::TextOf(testing::ReadText(path)), "mark");
            EXPECT_NEAR(*AudioSeconds(path, "mp3"), 3, 1);
        }
        for (const std::string& body :
             {huge_id3, "ID3" + Bytes({4, 0, 0, 0, 0, 0x10, 0}) + "cut"}) {
            bool tagged = true;
            EXPECT_EQ(Tagged("mp3", body, chunk, tagged), "");
            EXPECT_FALSE(tagged);
        }
    }
}

// A body that opens with an ID3v2 tag of no readable size is refused, not
// passed on for the tag library to read.
TEST(HeadTagger, RefusesABodyWhoseOwnTagHasNoSize) {
    HeadTagger tagger("mp3", Ours());
    std::string file;
    const auto refused =
        tagger.Write("ID3" + Bytes({4, 0, 0, 0x80, 0, 0, 0}) + testing::SilentMp3(1),
                     [&file](std::string_view bytes) {
                         file.append(bytes);
                         return Result<>();
                     });
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().Text(), HasSubstr("ID3v2 tag whose size cannot be read"));
    EXPECT_EQ(file, "");
}

// A failure to write is the tagger's failure.
TEST(HeadTagger, PassesOnTheFilesFailure) {
    HeadTagger tagger("mp3", Ours());
    const auto refused = tagger.Write(testing::SilentMp3(1), [](std::string_view) -> Result<> {
        return std::unexpected(Error("disk full"));
    });
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().Text(), HasSubstr("disk full"));
}

}  // namespace
}  // namespace tunegrab::media
