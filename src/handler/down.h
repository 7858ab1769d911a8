// Downloading a prepared track list, serially or concurrently, then the
// report and the failure log.
#pragma once

#include <vector>

#include "handler/handler.h"
#include "provider/context.h"
#include "provider/progress.h"
#include "provider/provider.h"

namespace tunegrab::handler {

// One track after the other, each told to the run's progress observer.
void SingleDownload(const provider::Context& run, std::vector<provider::MP3>& tracks,
                    EarlierLog earlier = EarlierLog::Keep);

// Up to `slots` tracks at a time, each told to the overall observer.
void ConcurrentDownload(const provider::Context& run, std::vector<provider::MP3>& tracks, int slots,
                        provider::ProgressObserver& overall, EarlierLog earlier = EarlierLog::Keep);

}  // namespace tunegrab::handler
