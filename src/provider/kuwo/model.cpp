#include "provider/kuwo/model.h"

#include <fmt/format.h>

#include "provider/kit/prepare.h"

namespace tunegrab::provider::kuwo {

std::string AddressStatus::Text() const { return fmt::format("{}, {}", Code, Msg); }

std::string MobileStatus::Text() const {
    if (Code == 407) return "407: not available in this region";
    return fmt::format("{}: {}", Code, Msg);
}

MP3 resolve(const Song& song) {
    return kit::NamedTrack(Service::Kuwo, fmt::format("{} - {}.mp3", song.Artist, song.Name));
}

}  // namespace tunegrab::provider::kuwo
