// Downloading a prepared track list, serially or concurrently, each outcome
// counted into the run's report.
#pragma once

#include <vector>

#include "handler/report.h"
#include "provider/context.h"
#include "fetch/progress.h"
#include "provider/provider.h"

namespace tunegrab::handler {

// One track after the other, each told to the run's progress observer.
void SingleDownload(const provider::Context& run, std::vector<provider::Track>& tracks,
                    Report& report);

// Up to `slots` tracks at a time, each told to the overall observer.
void ConcurrentDownload(const provider::Context& run, std::vector<provider::Track>& tracks,
                        int slots, fetch::ProgressObserver& overall, Report& report);

}  // namespace tunegrab::handler
