#include "fetch/audio_type.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tunegrab::fetch {
namespace {

// Only an audio type renames a track: a service's "lrc" or "exe" would
// name it as its own lyrics file, or as a program.
TEST(WithExtension, TakesOnlyAudioTypes) {
    for (const auto& [type, name] : std::vector<std::pair<std::string, std::string>>{
             {"flac", "A - B.flac"},
             {"M4A", "A - B.m4a"},
             {"lrc", "A - B.mp3"},
             {"exe", "A - B.mp3"},
             {"", "A - B.mp3"},
             {"mp3/../x", "A - B.mp3"},
         }) {
        EXPECT_EQ(WithExtension("A - B.mp3", type), name) << type;
    }
}

TEST(AudioTypeOf, ReadsTheTypeFromThePathAlone) {
    for (const auto& [address, type] : std::vector<std::pair<std::string, std::string>>{
             {"http://h/a/C400x.M4A?guid=1", "m4a"},
             {"http://h/a.flac#x", "flac"},
             {"http://h/a.mp3/song", ""},
             {"http://h/song?x=a.mp3", ""},
             {"http://h/a.lrc", ""},
         }) {
        EXPECT_EQ(AudioTypeOf(address), type) << address;
    }
}

}  // namespace
}  // namespace tunegrab::fetch
