#include "provider/kuwo/model.h"

#include <fmt/format.h>

#include "utils/path.h"

namespace tunegrab::provider::kuwo {

std::string AddressStatus::Text() const { return fmt::format("{}, {}", Code, Msg); }

MP3 resolve(const Song& song) {
    MP3 track;
    track.FileName =
        utils::TrimInvalidFilePathChars(fmt::format("{} - {}.mp3", song.Artist, song.Name));
    track.Playable = true;
    track.Provider = Service::Kuwo;
    return track;
}

}  // namespace tunegrab::provider::kuwo
