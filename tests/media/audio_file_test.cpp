#include "media/audio_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

#include "media/checked_stream.h"
#include "support/audio.h"
#include "support/temp_dir.h"

namespace tunegrab::media {
namespace {

std::string Write(const testing::TempDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    testing::WriteText(path, bytes);
    return path;
}

// Each type measured by its own reader; what holds none of its type is
// no audio file, whatever its name says.
TEST(AudioSeconds, MeasuresEachTypeAndRefusesWhatIsNoAudio) {
    testing::TempDir dir;
    struct Case {
        std::string type;
        std::string bytes;
        int seconds;  // -1: not an audio file
    };
    const std::string page = "<html><body>403 Forbidden</body></html>";
    // One sync word, as random bytes hold now and then, and no frame after
    // it; frames whose headers disagree.
    const std::string frame = testing::SilentMp3(0).substr(0, 36);
    const std::string one_sync = frame + std::string(3000, 'x');
    std::string other_rate = frame;
    other_rate[2] = '\x14';  // 24,000 Hz
    const std::string disagreeing = frame + other_rate + frame + std::string(3000, '\0');
    for (const Case& c : std::vector<Case>{
             {"mp3", testing::SilentMp3(3), 3},
             {"mp3", testing::AudioOf("x", "mp3", 30), 30},
             {"flac", testing::SilentFlac(240), 240},
             {"m4a", testing::SilentM4a(215), 215},
             {"mp3", page, -1},
             {"flac", page, -1},
             {"m4a", page, -1},
             {"mp3", "", -1},
             {"mp3", one_sync, -1},
             {"mp3", disagreeing, -1},
             {"ogg", page, -1},
             {"ape", page, -1},
             {"wav", page, -1},
         }) {
        const std::string path = Write(dir, "track." + c.type, c.bytes);
        const auto seconds = AudioSeconds(path, c.type);
        if (c.seconds < 0) {
            ASSERT_FALSE(seconds) << c.type << " " << *seconds;
            EXPECT_THAT(seconds.error().Text(), ::testing::HasSubstr("not an audio file"));
        } else {
            ASSERT_TRUE(seconds) << c.type << ": " << seconds.error().Text();
            EXPECT_NEAR(*seconds, c.seconds, 1) << c.type;
        }
    }
}

// Past a head this program wrote, only the audio is read: a head that is no
// tag at all (so it is not read) leaves the length as it is, and what
// follows it must still be audio.
TEST(AudioSeconds, AHeadOfOursIsPassedOverUnread) {
    testing::TempDir dir;
    const std::string head(3000, 'h');
    const std::string path = Write(dir, "tagged.mp3", head + testing::AudioOf("x", "mp3", 30));
    const auto seconds = AudioSeconds(path, "mp3", static_cast<std::int64_t>(head.size()));
    ASSERT_TRUE(seconds) << seconds.error().Text();
    EXPECT_NEAR(*seconds, 30, 1);
    const std::string page = Write(dir, "page.mp3", head + "<html>403</html>");
    EXPECT_FALSE(AudioSeconds(page, "mp3", static_cast<std::int64_t>(head.size())));
    EXPECT_FALSE(AudioSeconds(path, "mp3", 1 << 30));  // past the end: nothing
}

// An MPEG-2 mono frame whose Xing header claims this many frames of 36 ms.
std::string XingClaiming(std::uint32_t frames) {
    std::string audio = testing::SilentMp3(1);
    const auto big_endian = [](std::uint32_t value) {
        std::string bytes;
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
        return bytes;
    };
    // The frame and byte counts are given, as a reader needs both.
    const std::string xing = "Xing" + big_endian(3) + big_endian(frames) +
                             big_endian(static_cast<std::uint32_t>(audio.size()));
    audio.replace(13, xing.size(), xing);  // after the header and the side information
    return audio;
}

// However long a header says the file is, the length is what its frames
// hold (a second), and a header that tells the truth is taken at its word.
TEST(AudioSeconds, AHeaderIsTakenOnlyWhereTheBytesBearItOut) {
    testing::TempDir dir;
    for (const std::uint32_t frames : {29u, 100u, 59'652'310u, 0xFFFFFFFFu}) {
        const auto seconds = AudioSeconds(Write(dir, "claims.mp3", XingClaiming(frames)), "mp3");
        ASSERT_TRUE(seconds.has_value()) << frames;
        EXPECT_NEAR(*seconds, 1, 0.1) << frames;
    }
}

Tags Full() {
    Tags tags;
    tags.title = "Title";
    tags.artists = {"One", "Two"};
    tags.album = "Album";
    tags.album_artist = "One";
    tags.track = 3;
    tags.disc = 1;
    tags.year = 2013;
    tags.service = "qq";
    tags.song_id = "0039MnYb0qxYhV";
    tags.quality = "lossless";
    tags.cover = std::make_shared<const std::string>("\xFF\xD8\xFF\xE0 cover", 10);
    tags.cover_type = "image/jpeg";
    tags.lyrics = "[00:01.00]la";
    return tags;
}

// The tags went in: no write failed, and none was left out.
::testing::AssertionResult TaggedIn(const Result<TagsLeftOut>& written) {
    if (!written) return ::testing::AssertionFailure() << written.error().Text();
    if (*written) return ::testing::AssertionFailure() << "left out: " << (*written)->Text();
    return ::testing::AssertionSuccess();
}

// Written into each type's own form and read back with TagLib; the audio
// and what follows it stay.
TEST(WriteTags, EachTypeInItsOwnForm) {
    testing::TempDir dir;
    const Tags tags = Full();

    const std::string mp3 = Write(dir, "t.mp3", testing::AudioOf("mark", "mp3", 3));
    ASSERT_TRUE(TaggedIn(WriteTags(mp3, "mp3", tags)));
    {
        TagLib::MPEG::File file(mp3.c_str());
        auto* id3 = file.ID3v2Tag();
        ASSERT_NE(id3, nullptr);
        EXPECT_EQ(id3->header()->majorVersion(), 4u);
        EXPECT_EQ(id3->title().to8Bit(true), "Title");
        ASSERT_EQ(id3->frameListMap()["TPE1"].size(), 1u);
        EXPECT_EQ(id3->frameListMap()["TPE1"].front()->toString().to8Bit(true), "One Two");
        EXPECT_EQ(id3->album().to8Bit(true), "Album");
        EXPECT_EQ(id3->track(), 3u);
        EXPECT_EQ(id3->year(), 2013u);
        EXPECT_EQ(id3->frameListMap()["APIC"].size(), 1u);
        EXPECT_EQ(id3->frameListMap()["USLT"].size(), 1u);
        EXPECT_THAT(id3->comment().to8Bit(true), ::testing::HasSubstr("quality lossless"));
        EXPECT_EQ(id3->frameListMap()["TXXX"].size(), 1u);
        EXPECT_FALSE(file.hasID3v1Tag());
    }
    EXPECT_EQ(testing::TextOf(testing::ReadText(mp3)), "mark");
    EXPECT_NEAR(*AudioSeconds(mp3, "mp3"), 3, 1);

    const std::string flac = Write(dir, "t.flac", testing::AudioOf("mark", "flac", 200));
    ASSERT_TRUE(TaggedIn(WriteTags(flac, "flac", tags)));
    {
        TagLib::FLAC::File file(flac.c_str());
        auto* xiph = file.xiphComment();
        ASSERT_NE(xiph, nullptr);
        EXPECT_EQ(xiph->fieldListMap()["ARTIST"].size(), 2u);
        EXPECT_EQ(xiph->fieldListMap()["SONGID"].front().to8Bit(true), "qq 0039MnYb0qxYhV");
        EXPECT_EQ(xiph->fieldListMap()["LYRICS"].front().to8Bit(true), "[00:01.00]la");
        EXPECT_EQ(file.pictureList().size(), 1u);
    }
    EXPECT_NEAR(*AudioSeconds(flac, "flac"), 200, 1);

    const std::string m4a = Write(dir, "t.m4a", testing::AudioOf("mark", "m4a", 215));
    ASSERT_TRUE(TaggedIn(WriteTags(m4a, "m4a", tags)));
    {
        TagLib::MP4::File file(m4a.c_str());
        ASSERT_TRUE(file.isValid());
        auto* mp4 = file.tag();
        EXPECT_EQ(mp4->item("\251ART").toStringList().size(), 2u);
        EXPECT_EQ(mp4->item("trkn").toIntPair().first, 3);
        EXPECT_EQ(mp4->item("covr").toCoverArtList().size(), 1u);
        EXPECT_EQ(mp4->item("----:com.apple.iTunes:SONG ID").toStringList().front().to8Bit(true),
                  "qq 0039MnYb0qxYhV");
    }
    EXPECT_NEAR(*AudioSeconds(m4a, "m4a"), 215, 1);
    EXPECT_EQ(testing::TextOf(testing::ReadText(m4a)), "mark");
}

// An MP3's head is rendered without the tag library, byte for byte the tag
// the library writes into a file of the same tags.
TEST(TaggedHead, AnMp3HeadIsTheTagLibrarysTagByteForByte) {
    testing::TempDir dir;
    Tags title_only;
    title_only.title = "Title";
    Tags odd = Full();
    odd.title = "T\xFF\xFEitle \xE4\xB8\xAD";  // bytes that are no UTF-8, and some that are
    odd.artists = {"", "Two", ""};
    odd.cover.reset();
    odd.service.clear();
    for (const Tags& tags : {Full(), title_only, odd}) {
        const std::string path = Write(dir, "t.mp3", testing::SilentMp3(3));
        ASSERT_TRUE(TaggedIn(WriteTags(path, "mp3", tags)));
        const auto head = TaggedHead("mp3", {}, tags);
        ASSERT_TRUE(head) << head.error().Text();
        EXPECT_EQ(testing::ReadText(path).substr(0, head->size()), *head) << tags.title;
    }
}

// Names as services send them: control characters, bytes that are no UTF-8,
// very long texts. The tags hold valid UTF-8 and the file stays audio.
TEST(WriteTags, AnyNameGivesValidTags) {
    testing::TempDir dir;
    Tags tags;
    tags.title = std::string("bad \xFF\xFE bytes \x01\x1B[31m", 20);
    tags.artists = {std::string(10'000, 'a'), ""};
    tags.album = std::string("nul \0 inside", 12);
    for (const std::string type : {"mp3", "flac", "m4a"}) {
        const std::string path = Write(dir, "t." + type, testing::AudioOf("x", type, 5));
        ASSERT_TRUE(TaggedIn(WriteTags(path, type, tags))) << type;
        EXPECT_NEAR(*AudioSeconds(path, type), 5, 1) << type;
    }
    TagLib::MPEG::File file((dir / "t.mp3").c_str());
    EXPECT_THAT(file.ID3v2Tag()->title().to8Bit(true), ::testing::StartsWith("bad "));
}

// A chunk-offset table that claims more than its box holds would have the
// tag library write it out in full, megabytes from a few hundred bytes: the
// file stays as it came, untagged, with the reason.
TEST(WriteTags, AnM4aWhoseTablesLieStaysAsItCame) {
    testing::TempDir dir;
    const std::string sound = Write(dir, "sound.m4a", testing::M4aWithChunkOffsets(2, 2));
    EXPECT_TRUE(TaggedIn(WriteTags(sound, "m4a", Full())));
    for (const std::uint32_t claimed : {1u << 24, 0x3FFFFFFFu, 3u}) {
        const std::string bytes = testing::M4aWithChunkOffsets(claimed, 2);
        const std::string path = Write(dir, "lying.m4a", bytes);
        const auto written = WriteTags(path, "m4a", Full());
        ASSERT_TRUE(written.has_value()) << written.error().Text();
        ASSERT_TRUE(written->has_value()) << claimed;
        EXPECT_THAT((*written)->Text(), ::testing::HasSubstr("the stco table claims " +
                                                             std::to_string(claimed) + " entries"));
        EXPECT_EQ(testing::ReadText(path), bytes);
    }
    // A table the tag library would find and update wherever it stands.
    for (const std::string where : {"trak/udta", "udta/meta/ilst"}) {
        const std::string bytes = testing::M4aWithStrayChunkOffsets(0xFFFFFFFFu, where);
        const std::string path = Write(dir, "stray.m4a", bytes);
        const auto written = WriteTags(path, "m4a", Full());
        ASSERT_TRUE(written.has_value()) << written.error().Text();
        ASSERT_TRUE(written->has_value()) << where;
        EXPECT_THAT((*written)->Text(), ::testing::HasSubstr("co64 table claims 4294967295"));
        EXPECT_EQ(testing::ReadText(path), bytes);
    }
}

// A tag write that meets a full disk fails: the file is no longer whole, and
// the caller must not keep it as the track. Run in a child whose largest file
// is the track's own size, as a full disk would have it.
TEST(WriteTags, AWriteThatFailsIsAFailure) {
    testing::TempDir dir;
    for (const std::string type : {"m4a", "flac", "mp3"}) {
        const std::string bytes = testing::AudioOf("mark", type, 3);
        const std::string path = Write(dir, "full." + type, bytes);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{bytes.size() + 16, bytes.size() + 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const auto written = WriteTags(path, type, Full());
            ::_exit(!written ? 1 : written->has_value() ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << type;
        EXPECT_EQ(WEXITSTATUS(status), 1) << type;
    }
}

// Every write is checked, and none may make the file longer than allowed.
TEST(CheckedFileStream, SaysWhichWriteFailed) {
    CheckedFileStream full("/dev/full", 1 << 20);
    full.writeBlock(TagLib::ByteVector("tags", 4));
    ASSERT_TRUE(full.Failure().has_value());
    EXPECT_THAT(full.Failure()->Text(), ::testing::HasSubstr("No space left on device"));

    testing::TempDir dir;
    const std::string path = Write(dir, "f", "0123456789");
    CheckedFileStream bounded(path, 12);
    bounded.insert(TagLib::ByteVector("ab", 2), 0, 0);
    EXPECT_FALSE(bounded.Failure().has_value());
    EXPECT_EQ(testing::ReadText(path), "ab0123456789");
    bounded.insert(TagLib::ByteVector("c", 1), 5, 0);
    ASSERT_TRUE(bounded.Failure().has_value());
    EXPECT_THAT(bounded.Failure()->Text(), ::testing::HasSubstr("more than the 12"));
    // After a failure nothing more is written.
    bounded.removeBlock(0, 2);
    EXPECT_EQ(testing::ReadText(path), "ab0123456789");
    CheckedFileStream shrinking(path, 12);
    shrinking.removeBlock(1, 3);
    EXPECT_FALSE(shrinking.Failure().has_value());
    EXPECT_EQ(testing::ReadText(path), "a23456789");
    shrinking.removeBlock(6, 3);  // the end: the file is cut
    EXPECT_EQ(testing::ReadText(path), "a23456");
}

// Whatever a service left at the end of an MP3 (nothing, an ID3v1 tag, an
// APE tag, both), none of it stays, and neither the head nor the audio moves.
TEST(DropTrailingTags, LeavesNoTagAtTheEnd) {
    testing::TempDir dir;
    for (const int trailing :
         std::initializer_list<int>{0, TagLib::MPEG::File::ID3v1, TagLib::MPEG::File::APE,
                                    TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::APE}) {
        const std::string path = Write(dir, "t.mp3", testing::AudioOf("mark", "mp3", 3));
        {
            TagLib::MPEG::File file(path.c_str());
            file.ID3v2Tag(true)->setTitle("Ours");
            if (trailing & TagLib::MPEG::File::ID3v1) file.ID3v1Tag(true)->setTitle("Theirs");
            if (trailing & TagLib::MPEG::File::APE) file.APETag(true)->setTitle("Theirs");
            ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2 | trailing, TagLib::File::StripNone));
        }
        const std::string before = testing::ReadText(path);
        ASSERT_TRUE(TaggedIn(DropTrailingTags(path, "mp3"))) << trailing;
        const std::string after = testing::ReadText(path);
        EXPECT_EQ(after.find("Theirs"), std::string::npos) << trailing;
        EXPECT_TRUE(before.starts_with(after)) << trailing;
        TagLib::MPEG::File file(path.c_str());
        EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "Ours") << trailing;
        EXPECT_NEAR(*AudioSeconds(path, "mp3"), 3, 1) << trailing;
    }
}

}  // namespace
}  // namespace tunegrab::media
