#include "provider/netease/model.h"

#include <fmt/format.h>

#include "provider/kit/prepare.h"
#include "utils/utf8.h"

namespace tunegrab::provider::netease {

MP3 resolve(const Song& song) {
    const std::string artists = kit::JoinNames(song.Artist, &Artist::Name);
    MP3 track = kit::NamedTrack(
        Service::NetEase, fmt::format("{} - {}.mp3", artists, utils::TrimWhiteSpace(song.Name)));
    // Playable only once the address answer says so.
    track.Playable = false;
    return track;
}

}  // namespace tunegrab::provider::netease
