#include "provider/kugou/model.h"

#include <fmt/format.h>

#include "provider/kit/prepare.h"

namespace tunegrab::provider::kugou {

MP3 resolve(const Song& song) {
    return kit::NamedTrack(Service::Kugou, fmt::format("{}.{}", song.FileName, song.ExtName));
}

}  // namespace tunegrab::provider::kugou
