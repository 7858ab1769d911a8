#include "media/audio_file.h"

#include <taglib/apefile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>

#include "media/checked_stream.h"
#include "media/mpeg_audio.h"
#include "utils/utf8.h"

namespace tunegrab::media {
namespace {

Error NotAudio(std::string_view type) {
    return Error(fmt::format("not an audio file (nothing of type {} in it)", type));
}

// Whole seconds, rounded, of what TagLib measured. A length that a header
// claims beyond what TagLib can hold comes out of it wrapped, negative: it
// counts as the longest there is, never as a clip.
int Seconds(const TagLib::AudioProperties* properties) {
    if (properties == nullptr) return 0;
    const std::int64_t milliseconds = properties->lengthInMilliseconds();
    if (milliseconds < 0) return std::numeric_limits<int>::max();
    return static_cast<int>((milliseconds + 500) / 1000);
}

// Service texts may hold anything: tags hold valid UTF-8 only.
TagLib::String Text(std::string_view text) {
    return TagLib::String(utils::ToValidUtf8(text), TagLib::String::UTF8);
}

TagLib::StringList Texts(const std::vector<std::string>& texts) {
    TagLib::StringList list;
    for (const std::string& text : texts) list.append(Text(text));
    return list;
}

TagLib::ByteVector Bytes(const std::string& bytes) {
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// "qq 0039MnYb0qxYhV": what tells the song apart whatever the file's
// name.
std::string SongId(const Tags& tags) {
    return tags.song_id.empty() ? "" : tags.service + " " + tags.song_id;
}

bool HasCover(const Tags& tags) { return tags.cover && !tags.cover->empty(); }

std::string Comment(const Tags& tags) {
    std::string comment = SongId(tags);
    if (!tags.quality.empty())
        comment += (comment.empty() ? "" : "; ") + ("quality " + tags.quality);
    return comment;
}

void SetText(TagLib::ID3v2::Tag& tag, const char* id, const TagLib::StringList& values) {
    tag.removeFrames(id);
    if (values.isEmpty()) return;
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id),
                                                                          TagLib::String::UTF8);
    frame->setText(values);
    tag.addFrame(frame.release());
}

void WriteId3(TagLib::ID3v2::Tag& tag, const Tags& tags) {
    const auto one = [](std::string_view text) {
        return text.empty() ? TagLib::StringList() : TagLib::StringList(Text(text));
    };
    const auto number = [](int value) {
        return value > 0 ? TagLib::StringList(TagLib::String::number(value)) : TagLib::StringList();
    };
    SetText(tag, "TIT2", one(tags.title));
    SetText(tag, "TPE1", Texts(tags.artists));
    SetText(tag, "TALB", one(tags.album));
    SetText(tag, "TPE2", one(tags.album_artist));
    SetText(tag, "TRCK", number(tags.track));
    SetText(tag, "TPOS", number(tags.disc));
    SetText(tag, "TDRC", number(tags.year));
    tag.removeFrames("TXXX");
    if (!SongId(tags).empty()) {
        auto id =
            std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::UTF8);
        id->setDescription("SONG ID");
        id->setText(Text(SongId(tags)));
        tag.addFrame(id.release());
    }
    tag.removeFrames("COMM");
    if (!Comment(tags).empty()) {
        auto comment = std::make_unique<TagLib::ID3v2::CommentsFrame>(TagLib::String::UTF8);
        comment->setLanguage("eng");
        comment->setText(Text(Comment(tags)));
        tag.addFrame(comment.release());
    }
    tag.removeFrames("APIC");
    if (HasCover(tags)) {
        auto picture = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
        picture->setTextEncoding(TagLib::String::UTF8);
        picture->setMimeType(Text(tags.cover_type));
        picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        picture->setPicture(Bytes(*tags.cover));
        tag.addFrame(picture.release());
    }
    tag.removeFrames("USLT");
    if (!tags.lyrics.empty()) {
        auto lyrics =
            std::make_unique<TagLib::ID3v2::UnsynchronizedLyricsFrame>(TagLib::String::UTF8);
        lyrics->setLanguage("und");
        lyrics->setText(Text(tags.lyrics));
        tag.addFrame(lyrics.release());
    }
}

// The same frames as WriteId3 writes, in the same order and form (UTF-8,
// values apart by NUL), rendered as bytes at once: a head for every track
// through the tag library's object tree cost more than all else done with
// the track's tags. None where a frame is larger than ID3v2 sizes hold.
std::optional<std::string> RenderId3(const Tags& tags) {
    constexpr std::size_t kLargest = (std::size_t{1} << 28) - 1;  // 28 bits: four bytes of seven
    constexpr std::size_t kPadding = 1024;                        // as TagLib leaves
    const auto syncsafe = [](std::size_t size) {
        std::string bytes(4, '\0');
        for (int i = 3; i >= 0; --i, size >>= 7) bytes[i] = static_cast<char>(size & 0x7F);
        return bytes;
    };
    constexpr std::string_view kUtf8 = "\x03";
    constexpr std::string_view kNul{"\0", 1};
    std::string tag("ID3\x04\0\0\0\0\0\0", 10);  // version 4, revision 0, no flags, the size
    tag.reserve(tag.size() + (HasCover(tags) ? tags.cover->size() : 0) + tags.lyrics.size() +
                2 * kPadding);
    bool fits = true;
    const auto frame = [&](std::string_view id, std::initializer_list<std::string_view> parts) {
        std::size_t size = 0;
        for (const std::string_view part : parts) size += part.size();
        if (size > kLargest) fits = false;
        if (!fits) return;
        tag.append(id).append(syncsafe(size)).append(2, '\0');
        for (const std::string_view part : parts) tag.append(part);
    };
    // Each value as WriteId3 gives it: none for a text or number not known.
    const auto text = [&](std::string_view id, const std::vector<std::string>& values) {
        if (values.empty()) return;
        std::string joined;
        for (const std::string& value : values) {
            if (&value != &values.front()) joined += '\0';
            joined += utils::ToValidUtf8(value);
        }
        frame(id, {kUtf8, joined});
    };
    const auto one = [](const std::string& value) {
        return value.empty() ? std::vector<std::string>{} : std::vector<std::string>{value};
    };
    const auto number = [&one](int value) { return one(value > 0 ? std::to_string(value) : ""); };
    text("TIT2", one(tags.title));
    text("TPE1", tags.artists);
    text("TALB", one(tags.album));
    text("TPE2", one(tags.album_artist));
    text("TRCK", number(tags.track));
    text("TPOS", number(tags.disc));
    text("TDRC", number(tags.year));
    if (const std::string id = SongId(tags); !id.empty()) {
        frame("TXXX", {kUtf8, "SONG ID", kNul, utils::ToValidUtf8(id)});
    }
    if (const std::string comment = Comment(tags); !comment.empty()) {
        frame("COMM", {kUtf8, "eng", kNul, utils::ToValidUtf8(comment)});
    }
    if (HasCover(tags)) {
        std::string mime;  // Latin-1 in the frame: a MIME type is ASCII
        for (const char c : tags.cover_type) {
            if (c > 0x1F && c < 0x7F) mime += c;
        }
        frame("APIC", {kUtf8, mime, kNul, "\x03", kNul, *tags.cover});  // 3: the front cover
    }
    if (!tags.lyrics.empty()) {
        frame("USLT", {kUtf8, "und", kNul, utils::ToValidUtf8(tags.lyrics)});
    }
    const std::size_t size = tag.size() - 10 + kPadding;
    if (!fits || size > kLargest) return std::nullopt;
    tag.replace(6, 4, syncsafe(size));
    tag.append(kPadding, '\0');
    return tag;
}

void WriteXiph(TagLib::Ogg::XiphComment& comment, const Tags& tags) {
    const auto set = [&comment](const char* key, std::string_view value) {
        comment.removeFields(key);
        if (!value.empty()) comment.addField(key, Text(value));
    };
    const auto number = [](int value) { return value > 0 ? std::to_string(value) : ""; };
    set("TITLE", tags.title);
    comment.removeFields("ARTIST");
    for (const std::string& artist : tags.artists) comment.addField("ARTIST", Text(artist), false);
    set("ALBUM", tags.album);
    set("ALBUMARTIST", tags.album_artist);
    set("TRACKNUMBER", number(tags.track));
    set("DISCNUMBER", number(tags.disc));
    set("DATE", number(tags.year));
    set("SONGID", SongId(tags));
    set("COMMENT", Comment(tags));
    set("LYRICS", tags.lyrics);
}

void WriteMp4(TagLib::MP4::Tag& tag, const Tags& tags) {
    const auto set = [&tag](const char* key, std::string_view value) {
        if (value.empty()) {
            tag.removeItem(key);
        } else {
            tag.setItem(key, TagLib::StringList(Text(value)));
        }
    };
    set("\251nam", tags.title);
    if (tags.artists.empty()) {
        tag.removeItem("\251ART");
    } else {
        tag.setItem("\251ART", Texts(tags.artists));
    }
    set("\251alb", tags.album);
    set("aART", tags.album_artist);
    if (tags.track > 0) tag.setItem("trkn", TagLib::MP4::Item(tags.track, 0));
    if (tags.disc > 0) tag.setItem("disk", TagLib::MP4::Item(tags.disc, 0));
    set("\251day", tags.year > 0 ? std::to_string(tags.year) : "");
    set("----:com.apple.iTunes:SONG ID", SongId(tags));
    set("\251cmt", Comment(tags));
    set("\251lyr", tags.lyrics);
    if (HasCover(tags)) {
        const auto format = tags.cover_type == "image/png" ? TagLib::MP4::CoverArt::PNG
                                                           : TagLib::MP4::CoverArt::JPEG;
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(format, Bytes(*tags.cover)));
        tag.setItem("covr", TagLib::MP4::Item(covers));
    }
}

Error NotSaved(const std::string& path) {
    return Error(fmt::format("tags of {} could not be written", path));
}

}  // namespace

bool KnowsType(std::string_view type) {
    for (const std::string_view known : {"mp3", "flac", "m4a", "ogg", "ape", "wav"}) {
        if (type == known) return true;
    }
    return false;
}

Result<int> AudioSeconds(const std::string& path, std::string_view type, std::int64_t audio_from) {
    if (type == "mp3") {
        const auto milliseconds = Mp3Milliseconds(path, audio_from);
        if (!milliseconds) return std::unexpected(NotAudio(type));
        return static_cast<int>(
            std::min<std::int64_t>((*milliseconds + 500) / 1000, std::numeric_limits<int>::max()));
    }
    if (type == "flac") {
        TagLib::FLAC::File file(path.c_str());
        if (!file.isValid()) return std::unexpected(NotAudio(type));
        return Seconds(file.audioProperties());
    }
    if (type == "m4a") {
        TagLib::MP4::File file(path.c_str());
        if (!file.isValid() || file.audioProperties() == nullptr) {
            return std::unexpected(NotAudio(type));
        }
        return Seconds(file.audioProperties());
    }
    // The other types by their own readers: the temporary file's name says
    // nothing of its type.
    std::unique_ptr<TagLib::File> file;
    if (type == "ogg") file = std::make_unique<TagLib::Ogg::Vorbis::File>(path.c_str());
    if (type == "ape") file = std::make_unique<TagLib::APE::File>(path.c_str());
    if (type == "wav") file = std::make_unique<TagLib::RIFF::WAV::File>(path.c_str());
    // A reader may take any bytes as a file of its type; audio has a rate.
    if (!file || !file->isValid() || file->audioProperties() == nullptr ||
        file->audioProperties()->sampleRate() <= 0) {
        return std::unexpected(NotAudio(type));
    }
    return Seconds(file->audioProperties());
}

namespace {

void WriteFlacTags(TagLib::FLAC::File& file, const Tags& tags) {
    WriteXiph(*file.xiphComment(true), tags);
    file.removePictures();
    if (HasCover(tags)) {
        auto picture = std::make_unique<TagLib::FLAC::Picture>();
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType(Text(tags.cover_type));
        picture->setData(Bytes(*tags.cover));
        file.addPicture(picture.release());
    }
}

std::string StringOf(const TagLib::ByteVector& bytes) {
    return std::string(bytes.data(), bytes.size());
}

}  // namespace

namespace {

// Room for what the tag library adds beyond the tags themselves: frame and
// atom headers, padding.
constexpr std::int64_t kTagSlack = 64 << 10;

std::uint64_t BigEndianAt(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

// An MP4 box as its header tells it: its whole size, the header's, its type.
struct Box {
    std::uint64_t size = 0;
    std::uint64_t header = 8;
    std::string kind;
};

// The box whose header opens `bytes` (16 of them where there are), with
// `room` bytes left for it in what holds it; why not where the header is
// cut short or the box claims more than the room.
std::expected<Box, std::string> ReadBox(std::string_view bytes, std::uint64_t room) {
    Box box;
    box.size = BigEndianAt(bytes, 0, 4);
    box.kind = std::string(bytes.substr(4, 4));
    if (box.size == 1) {
        if (bytes.size() < 16 || room < 16) return std::unexpected("a box header is cut short");
        box.size = BigEndianAt(bytes, 8, 8);
        box.header = 16;
    } else if (box.size == 0) {
        box.size = room;  // to the end
    }
    if (box.size < box.header || box.size > room) {
        return std::unexpected(fmt::format("the {} box is larger than what holds it", box.kind));
    }
    return box;
}

// Why the boxes within `boxes` (a container's content) are not what the tag
// library can safely rewrite: a box larger than its parent, or a chunk-offset
// table (stco, co64) that claims more entries than its box holds; none
// where they are sound.
std::optional<std::string> UnsoundBoxes(std::string_view boxes, int depth) {
    static constexpr std::string_view kContainers[] = {"moov", "trak", "mdia", "minf", "stbl"};
    for (std::size_t at = 0; at + 8 <= boxes.size();) {
        const auto box = ReadBox(boxes.substr(at), boxes.size() - at);
        if (!box) return box.error();
        const std::string_view content = boxes.substr(at + box->header, box->size - box->header);
        if (box->kind == "stco" || box->kind == "co64") {
            const std::size_t entry = box->kind == "stco" ? 4 : 8;
            if (content.size() < 8) return fmt::format("the {} table is cut short", box->kind);
            const std::uint64_t entries = BigEndianAt(content, 4, 4);
            if (entries > (content.size() - 8) / entry) {
                return fmt::format("the {} table claims {} entries where its box holds {}",
                                   box->kind, entries, (content.size() - 8) / entry);
            }
        } else if (depth < 8 &&
                   std::ranges::find(kContainers, box->kind) != std::end(kContainers)) {
            if (auto unsound = UnsoundBoxes(content, depth + 1)) return unsound;
        }
        at += box->size;
    }
    return std::nullopt;
}

// Why a chunk-offset table anywhere in the movie box could make the tag
// library run for minutes: one whose count of entries the movie's bytes
// from there could not hold. The library finds and updates every such
// table under the movie box, whatever holds it (a track's user data, an
// item list), reading the boxes its own way, so each "stco" and "co64" is
// taken for a table wherever it stands; a cover that happens to hold those
// letters costs at worst a file left untagged.
std::optional<std::string> OverlongTable(std::string_view movie) {
    for (const std::string_view kind : {std::string_view("stco"), std::string_view("co64")}) {
        const std::size_t entry = kind == "stco" ? 4 : 8;
        for (std::size_t at = movie.find(kind, 4); at != std::string_view::npos;
             at = movie.find(kind, at + 1)) {
            const std::size_t count_at = at + kind.size() + 4;  // past version and flags
            if (count_at + 4 > movie.size()) {
                return fmt::format("the {} table is cut short", kind);
            }
            const std::uint64_t entries = BigEndianAt(movie, count_at, 4);
            const std::size_t room = (movie.size() - count_at - 4) / entry;
            if (entries > room) {
                return fmt::format("the {} table claims {} entries where its box holds {}", kind,
                                   entries, room);
            }
        }
    }
    return std::nullopt;
}

// The same for the file's top-level boxes, the movie box read whole (it is
// small in any song: the sample tables).
std::optional<std::string> UnsoundMp4(const std::string& path) {
    constexpr std::uint64_t kLargestMovie = 64 << 20;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return "the file cannot be read";
    const auto file_size = static_cast<std::uint64_t>(file.tellg());
    for (std::uint64_t at = 0; at + 8 <= file_size;) {
        std::string header(std::min<std::uint64_t>(16, file_size - at), '\0');
        file.seekg(static_cast<std::streamoff>(at));
        file.read(header.data(), static_cast<std::streamsize>(header.size()));
        const auto box = ReadBox(header, file_size - at);
        if (!box) return box.error();
        if (box->kind == "moov") {
            if (box->size > kLargestMovie) return "its movie box is larger than a song's";
            std::string movie(static_cast<std::size_t>(box->size - box->header), '\0');
            file.seekg(static_cast<std::streamoff>(at + box->header));
            if (!file.read(movie.data(), static_cast<std::streamsize>(movie.size()))) {
                return "its movie box cannot be read";
            }
            if (auto unsound = UnsoundBoxes(movie, 1)) return unsound;
            if (auto unsound = OverlongTable(movie)) return unsound;
        }
        at += box->size;
    }
    return std::nullopt;
}

std::int64_t FileBytes(const std::string& path) {
    std::error_code failure;
    const auto size = std::filesystem::file_size(path, failure);
    return failure ? 0 : static_cast<std::int64_t>(size);
}

// The outcome of a save through the checked stream: a failed write fails,
// a refusal of the tag library before any write leaves the file as it was.
Result<TagsLeftOut> Saved(const CheckedFileStream& stream, bool saved, const std::string& path) {
    if (stream.Failure()) return std::unexpected(*stream.Failure());
    if (!saved) return TagsLeftOut(NotSaved(path));
    return TagsLeftOut();
}

}  // namespace

std::int64_t TagsBytes(const Tags& tags) {
    std::int64_t bytes = static_cast<std::int64_t>(
        tags.title.size() + tags.album.size() + tags.album_artist.size() + tags.service.size() +
        tags.song_id.size() + tags.quality.size() + tags.cover_type.size() + tags.lyrics.size());
    for (const std::string& artist : tags.artists)
        bytes += static_cast<std::int64_t>(artist.size());
    // A byte that is no UTF-8 is written as a replacement character of
    // three, and a text may be written in more than one place.
    bytes *= 4;
    if (HasCover(tags)) bytes += static_cast<std::int64_t>(tags.cover->size());
    return bytes + kTagSlack;
}

Result<TagsLeftOut> WriteTags(const std::string& path, std::string_view type, const Tags& tags) {
    if (type != "mp3" && type != "flac" && type != "m4a") return TagsLeftOut();
    if (type == "m4a") {
        if (auto unsound = UnsoundMp4(path)) {
            return TagsLeftOut(Error(fmt::format("left untagged: {}", *unsound)));
        }
    }
    CheckedFileStream stream(path, FileBytes(path) + TagsBytes(tags));
    if (stream.Failure()) return std::unexpected(*stream.Failure());
    if (type == "mp3") {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid()) return TagsLeftOut(NotSaved(path));
        WriteId3(*file.ID3v2Tag(true), tags);
        // The ID3v2 tag alone: no ID3v1 or APE copy at the end.
        return Saved(stream,
                     file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers,
                               TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate),
                     path);
    }
    if (type == "flac") {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid()) return TagsLeftOut(NotSaved(path));
        WriteFlacTags(file, tags);
        return Saved(stream, file.save(), path);
    }
    TagLib::MP4::File file(&stream, false);
    if (!file.isValid() || file.tag() == nullptr) return TagsLeftOut(NotSaved(path));
    WriteMp4(*file.tag(), tags);
    return Saved(stream, file.save(), path);
}

Result<std::string> TaggedHead(std::string_view type, std::string_view head, const Tags& tags) {
    const auto failed = [type] {
        return std::unexpected(Error(fmt::format("tags could not be put in the {} head", type)));
    };
    if (type == "mp3") {
        if (!tags.id3.empty()) return tags.id3;
        if (auto tag = RenderId3(tags)) return std::move(*tag);
        return failed();
    }
    if (type == "flac") {
        TagLib::ByteVectorStream stream(
            TagLib::ByteVector(head.data(), static_cast<unsigned>(head.size())));
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid()) return failed();
        WriteFlacTags(file, tags);
        if (!file.save()) return failed();
        return StringOf(*stream.data());
    }
    return failed();
}

Result<TagsLeftOut> DropTrailingTags(const std::string& path, std::string_view type) {
    if (type != "mp3" || !EndsInTags(path)) return TagsLeftOut();
    // Stripping only takes away: the file may not grow at all.
    CheckedFileStream stream(path, FileBytes(path));
    if (stream.Failure()) return std::unexpected(*stream.Failure());
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid()) return TagsLeftOut(NotSaved(path));
    if (!file.hasID3v1Tag() && !file.hasAPETag()) return TagsLeftOut();
    return Saved(stream, file.strip(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::APE), path);
}

}  // namespace tunegrab::media
