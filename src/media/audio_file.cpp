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

#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>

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

Result<int> AudioSeconds(const std::string& path, std::string_view type) {
    if (type == "mp3") {
        TagLib::MPEG::File file(path.c_str());
        // A file without one MPEG frame is valid to TagLib, but holds no audio.
        if (!file.isValid() || file.firstFrameOffset() < 0) return std::unexpected(NotAudio(type));
        return Seconds(file.audioProperties());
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

Result<> WriteTags(const std::string& path, std::string_view type, const Tags& tags) {
    if (type == "mp3") {
        TagLib::MPEG::File file(path.c_str(), false);
        if (!file.isValid()) return std::unexpected(NotSaved(path));
        WriteId3(*file.ID3v2Tag(true), tags);
        // The ID3v2 tag alone: no ID3v1 or APE copy at the end.
        if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                       TagLib::File::DoNotDuplicate)) {
            return std::unexpected(NotSaved(path));
        }
        return {};
    }
    if (type == "flac") {
        TagLib::FLAC::File file(path.c_str(), false);
        if (!file.isValid()) return std::unexpected(NotSaved(path));
        WriteFlacTags(file, tags);
        if (!file.save()) return std::unexpected(NotSaved(path));
        return {};
    }
    if (type == "m4a") {
        TagLib::MP4::File file(path.c_str(), false);
        if (!file.isValid() || file.tag() == nullptr) return std::unexpected(NotSaved(path));
        WriteMp4(*file.tag(), tags);
        if (!file.save()) return std::unexpected(NotSaved(path));
        return {};
    }
    return {};
}

Result<std::string> TaggedHead(std::string_view type, std::string_view head, const Tags& tags) {
    const auto failed = [type] {
        return std::unexpected(Error(fmt::format("tags could not be put in the {} head", type)));
    };
    if (type == "mp3") {
        TagLib::ID3v2::Tag tag;
        WriteId3(tag, tags);
        return StringOf(tag.render(TagLib::ID3v2::v4));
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

namespace {

// Whether the file ends in an ID3v1 or an APE tag, looked for where TagLib
// looks first: "TAG" opening its last 128 bytes, an APE footer ("APETAGEX")
// opening its last 32 (one before an ID3v1 tag goes with it). Read without
// TagLib, which parses all of a file's tags, its cover too, to answer; most
// files have none.
bool EndsInTags(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return true;  // TagLib is to say what is wrong with it
    const std::streamoff size = file.tellg();
    const auto opens = [&](std::streamoff from_end, std::string_view mark) {
        if (size < from_end) return false;
        std::string read(mark.size(), '\0');
        file.clear();
        file.seekg(size - from_end);
        return file.read(read.data(), static_cast<std::streamsize>(read.size())) && read == mark;
    };
    return opens(128, "TAG") || opens(32, "APETAGEX");
}

}  // namespace

Result<> DropTrailingTags(const std::string& path, std::string_view type) {
    if (type != "mp3" || !EndsInTags(path)) return {};
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid()) return std::unexpected(NotSaved(path));
    if ((file.hasID3v1Tag() || file.hasAPETag()) &&
        !file.strip(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::APE)) {
        return std::unexpected(NotSaved(path));
    }
    return {};
}

}  // namespace tunegrab::media
