#include "media/mpeg_audio.h"

#include <gtest/gtest.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "support/audio.h"
#include "support/temp_dir.h"

namespace tunegrab::media {
namespace {

std::string BigEndian(std::uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
    return bytes;
}

// MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz, stereo: 417 bytes and
// 1,152 samples each, as most files of the services are.
std::string Frames128(int count) {
    std::string frame(417, '\0');
    frame.replace(0, 3, "\xFF\xFB\x90");  // and 00: no padding, stereo
    std::string audio;
    for (int i = 0; i < count; ++i) audio += frame;
    return audio;
}

// The same frames whose first carries a VBRI header counting `frames`.
std::string Vbri(int count, std::uint32_t frames) {
    std::string audio = Frames128(count);
    audio.replace(36, 18, "VBRI" + std::string(6, '\0') + BigEndian(1 << 20) + BigEndian(frames));
    return audio;
}

// A first frame at 128 kbit/s whose Xing header counts it and `count`
// frames at 32 kbit/s after it (104 bytes each): a stream of changing bit
// rates, whose first frame tells its length badly.
std::string XingOverChangingRates(int count) {
    std::string audio = Frames128(1);
    std::string slow(104, '\0');
    slow.replace(0, 3, "\xFF\xFB\x10");
    for (int i = 0; i < count; ++i) audio += slow;
    audio.replace(36, 16,
                  "Xing" + BigEndian(3) + BigEndian(static_cast<std::uint32_t>(count + 1)) +
                      BigEndian(static_cast<std::uint32_t>(audio.size())));
    return audio;
}

// Tags of another program around the audio, as TagLib writes them; the
// cover is bytes that look like frames, which a reader must not take as
// the stream's start.
std::string Tagged(const testing::TempDir& dir, const std::string& audio, int tags) {
    const std::string path = (dir / "tagged.mp3").string();
    testing::WriteText(path, audio);
    TagLib::MPEG::File file(path.c_str());
    if (tags & TagLib::MPEG::File::ID3v2) {
        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
        const std::string cover = testing::SilentMp3(2);
        picture->setPicture(TagLib::ByteVector(cover.data(), static_cast<unsigned>(cover.size())));
        file.ID3v2Tag(true)->addFrame(picture);
    }
    if (tags & TagLib::MPEG::File::ID3v1) file.ID3v1Tag(true)->setTitle("Theirs");
    if (tags & TagLib::MPEG::File::APE) file.APETag(true)->setTitle("Theirs");
    file.save(tags, TagLib::File::StripNone);
    return testing::ReadText(path);
}

// Every shape a service's file comes in is measured as the tag library
// measures it, from a few of its bytes.
TEST(Mp3Milliseconds, MeasuresAsTheTagLibraryDoes) {
    testing::TempDir dir;
    constexpr int kAll =
        TagLib::MPEG::File::ID3v2 | TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::APE;
    struct Case {
        std::string what;
        std::string bytes;
        std::int64_t from;
        double seconds;
    };
    const std::string silent = testing::SilentMp3(30);
    for (const Case& c : std::vector<Case>{
             {"8 kbit/s frames", silent, 0, 30},
             {"128 kbit/s frames", Frames128(1149), 0, 30},
             {"tags before and after", Tagged(dir, silent, kAll), 0, 30},
             {"an ID3v1 tag after", Tagged(dir, silent, TagLib::MPEG::File::ID3v1), 0, 30},
             {"an APE tag after", Tagged(dir, silent, TagLib::MPEG::File::APE), 0, 30},
             {"bytes after the frames", silent + std::string(64 << 10, 'x'), 0, 30},
             {"a head of ours across the first window", std::string(16383, 'h') + silent, 16383,
              30},
             {"a VBRI header", Vbri(2297, 2297), 0, 60},
             {"a Xing header over changing bit rates", XingOverChangingRates(2296), 0, 60},
         }) {
        const std::string path = (dir / "track.mp3").string();
        testing::WriteText(path, c.bytes);
        const auto milliseconds = Mp3Milliseconds(path, c.from);
        ASSERT_TRUE(milliseconds) << c.what;
        EXPECT_NEAR(static_cast<double>(*milliseconds) / 1000, c.seconds, 0.5) << c.what;
        if (c.from == 0) {
            TagLib::MPEG::File file(path.c_str());
            EXPECT_NEAR(static_cast<double>(*milliseconds),
                        file.audioProperties()->lengthInMilliseconds(), 100)
                << c.what;
        }
    }
}

// A header that claims more frames than the body holds (a clip dressed
// as the song) is not taken at its word: the frames are counted.
TEST(Mp3Milliseconds, AHeaderClaimingMoreThanTheBodyHoldsIsCounted) {
    testing::TempDir dir;
    for (const std::uint32_t claimed : {2297u, 0xFFFFFFFFu}) {
        const std::string path = (dir / "track.mp3").string();
        testing::WriteText(path, Vbri(20, claimed));
        const auto milliseconds = Mp3Milliseconds(path, 0);
        ASSERT_TRUE(milliseconds) << claimed;
        EXPECT_NEAR(static_cast<double>(*milliseconds), 20 * 1152 * 1000.0 / 44100, 1) << claimed;
    }
}

}  // namespace
}  // namespace tunegrab::media
