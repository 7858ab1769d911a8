// What a downloaded track's file holds, read and tagged with TagLib: its
// length, and the names, numbers, cover and lyrics a music library shows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/error.h"

namespace tunegrab::media {

// Whether files of the type ("mp3", "flac", "m4a", "ogg", "ape", "wav")
// can be measured here; a file of another type cannot be judged.
bool KnowsType(std::string_view type);

// The audio length in whole seconds of the file, read as the type its
// track's name says (one that KnowsType); "not an audio file" where
// nothing of that type is in it.
// For an MP3 whose first `audio_from` bytes are a tag this program wrote,
// the tag is passed over unread: its frames (a cover among them) would only
// be parsed again to be thrown away.
Result<int> AudioSeconds(const std::string& path, std::string_view type,
                         std::int64_t audio_from = 0);

struct Tags {
    std::string title;
    std::vector<std::string> artists;  // each on its own
    std::string album;
    std::string album_artist;
    int track = 0;  // 0: not known
    int disc = 0;
    int year = 0;
    // Who the song is and where it came from, so that a later run knows
    // it whatever the file's name: "qq 0039MnYb0qxYhV" (the service as the
    // failure log names it).
    std::string service;
    std::string song_id;
    std::string quality;  // as asked: "standard", "lossless", ...
    // Image bytes, none when null or empty; shared, as one album's tracks
    // share their cover.
    std::shared_ptr<const std::string> cover;
    std::string cover_type;  // its MIME type
    std::string lyrics;      // LRC text
    // These tags as the ID3v2 tag at an MP3's head, rendered ahead (off the
    // thread that receives the body); empty: rendered when the head comes.
    std::string id3;
};

// Why the tags were left out of a file that stays as it was; none where
// they are in it.
using TagsLeftOut = std::optional<Error>;

// About what the tags add to a file: their texts, cover and lyrics.
std::int64_t TagsBytes(const Tags& tags);

// Writes the tags into the file, in the form of its type: ID3v2.4 (UTF-8)
// for MP3, Vorbis comments for FLAC, MP4 atoms for M4A. Other types keep
// their file untouched, and so does a file whose tags cannot be written (an
// M4A whose chunk-offset tables claim more than they hold, which the tag
// library would write out in full). Fails where a write to the file failed
// or would have grown it by more than the tags take (a full disk, a lying
// table): the file is then no longer whole.
Result<TagsLeftOut> WriteTags(const std::string& path, std::string_view type, const Tags& tags);

// The head of a file of the type as it is with the tags written into it:
// for MP3 the ID3v2.4 tag that goes before the audio (`head` plays no part:
// a body's own tag is left out, never read), for FLAC its "fLaC" marker and
// metadata blocks (`head` those of the file). Both end in
// padding, so that the tags can later change in place.
Result<std::string> TaggedHead(std::string_view type, std::string_view head, const Tags& tags);

// Removes the ID3v1 and APE tags at the end of an MP3 file whose tags are in
// its head: the ID3v2 tag alone speaks for the file. Fails as WriteTags does.
Result<TagsLeftOut> DropTrailingTags(const std::string& path, std::string_view type);

}  // namespace tunegrab::media
