// Everything a run hands down from main: nothing below reaches for a
// process-wide value, so that the work can run in-process against fakes.
#pragma once

#include "conf/config.h"
#include "conf/settings.h"
#include "fetch/covers.h"
#include "fetch/progress.h"
#include "provider/client.h"
#include "provider/kit/probe.h"
#include "provider/service_settings.h"
#include "provider/terminal.h"

namespace tunegrab::provider {

struct Context {
    const conf::Settings& settings;
    const ServiceSettings& services;  // every service's hosts and protocol values
    conf::Config& config;             // a login stores its cookies here
    SharedClient& client;
    Terminal& terminal;
    // Told how each serial download advances.
    fetch::ProgressObserver& progress;
    fetch::Covers& covers;  // of the run's albums
    // A health check's: every route of every step is tried and told to it.
    // None in a run that downloads.
    kit::RouteProbe* probe = nullptr;
};

}  // namespace tunegrab::provider
