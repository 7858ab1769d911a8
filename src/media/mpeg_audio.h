// MPEG audio (MP3) measured from its frame headers alone: a few KiB read at
// the stream's start and end, where a tag library would parse every tag of
// the file (a cover among them) to answer the same question.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tunegrab::media {

// The audio length in milliseconds of the MPEG stream that starts at
// `audio_from` in the file: from its first frame's Xing or VBRI header
// where there is one, else from its bit rate and the bytes between its
// first and its last frame. An ID3v2 tag before the first frame is passed
// over, and so are ID3v1 and APE tags and other bytes after the last one.
// None where no three frames whose headers agree open the stream (a page
// saved under a track's name); a length that overflows is the longest
// there is.
std::optional<std::int64_t> Mp3Milliseconds(const std::string& path, std::int64_t audio_from);

// Whether the file ends in an ID3v1 or an APE tag: "TAG" opening its last
// 128 bytes, an APE footer ("APETAGEX") opening its last 32 (or the 32
// before an ID3v1 tag). True where the file cannot be read: its reader is
// to say what is wrong with it.
bool EndsInTags(const std::string& path);

}  // namespace tunegrab::media
