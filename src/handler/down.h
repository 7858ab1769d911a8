// Downloading a prepared track list, serially or concurrently, then the
// report and the failure log.
#pragma once

#include <vector>

#include "provider/provider.h"

namespace tunegrab::handler {

// One track after the other, each with its progress bar.
void SingleDownload(std::vector<provider::MP3>& tracks);

// Up to `slots` tracks at a time.
void ConcurrentDownload(std::vector<provider::MP3>& tracks, int slots);

}  // namespace tunegrab::handler
