// What a downloaded track's file holds, read and tagged with TagLib: its
// length, and the names, numbers, cover and lyrics a music library shows.
#pragma once

#include <memory>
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
Result<int> AudioSeconds(const std::string& path, std::string_view type);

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
};

// Writes the tags into the file, in the form of its type: ID3v2.4 (UTF-8)
// for MP3, Vorbis comments for FLAC, MP4 atoms for M4A. Other types keep
// their file untouched.
Result<> WriteTags(const std::string& path, std::string_view type, const Tags& tags);

// The head of a file of the type as it is with the tags written into it:
// for MP3 the ID3v2.4 tag that goes before the audio (`head` plays no part:
// a body's own tag is left out, never read), for FLAC its "fLaC" marker and
// metadata blocks (`head` those of the file). Both end in
// padding, so that the tags can later change in place.
Result<std::string> TaggedHead(std::string_view type, std::string_view head, const Tags& tags);

// Removes the ID3v1 and APE tags at the end of an MP3 file whose tags are in
// its head: the ID3v2 tag alone speaks for the file.
Result<> DropTrailingTags(const std::string& path, std::string_view type);

}  // namespace tunegrab::media
