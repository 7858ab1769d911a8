#include "provider/kugou/model.h"

#include <fmt/format.h>

#include "utils/path.h"

namespace tunegrab::provider::kugou {

MP3 resolve(const Song& song) {
    MP3 track;
    track.FileName =
        utils::TrimInvalidFilePathChars(fmt::format("{}.{}", song.FileName, song.ExtName));
    track.Playable = true;
    track.Provider = Service::Kugou;
    return track;
}

}  // namespace tunegrab::provider::kugou
