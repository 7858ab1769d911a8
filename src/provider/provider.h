// The track records every service prepares for the run: what the download
// needs of a track, and the service it is from with its lyric call.
#pragma once

#include <functional>
#include <string>

#include "fetch/track.h"
#include "provider/service.h"

namespace tunegrab::provider {

struct Context;

using fetch::TrackInfo;
using fetch::TrackOutcome;

// One track to download, of the service that prepared it.
struct Track : fetch::Track {
    // The song's lyrics (LRC text) from the service, where it has a call for
    // them; empty when it has none for the song. Not set: no lyrics call.
    std::function<std::string(const Context& run)> Lyrics;
    Service Provider = Service::NetEase;
};

}  // namespace tunegrab::provider
