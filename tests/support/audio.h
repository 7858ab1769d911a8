// Tiny real audio for the fakes to serve, made in code so that no tool or
// file is needed: what a tag reader measures and tags like a real track.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tunegrab::testing {

// Silent MPEG-2 Layer III frames, 8 kbit/s mono at 16 kHz: 1,000 bytes a
// second, measured by their size.
std::string SilentMp3(double seconds);

// A FLAC stream header that says it holds `seconds` of 8 kHz mono audio,
// and a few bytes standing in for its frames.
std::string SilentFlac(double seconds);

// An MP4 audio file (M4A) whose sound track says it lasts `seconds`.
std::string SilentM4a(double seconds);
// One of 3 seconds whose chunk-offset table (stco) claims `claimed`
// entries and holds `held`.
std::string M4aWithChunkOffsets(std::uint32_t claimed, std::uint32_t held);
// One whose large chunk-offset table (co64) claiming `claimed` entries and
// holding none stands where no sample table is: in the track's user data
// ("trak/udta") or in the movie's item list ("udta/meta/ilst").
std::string M4aWithStrayChunkOffsets(std::uint32_t claimed, std::string_view where);

// What a track fake serves: audio of the type ("mp3", "flac", "m4a") with
// the text in it, which tells tracks apart once they are saved and tagged.
std::string AudioOf(std::string_view text, std::string_view type = "mp3", double seconds = 2);

// The text that AudioOf put into a saved file; the whole file where it
// holds none.
std::string TextOf(const std::string& saved);

}  // namespace tunegrab::testing
