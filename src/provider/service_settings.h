// Every service's hosts and protocol values, as the run uses them: each
// service's own record, declared in its folder.
#pragma once

#include "conf/settings.h"
#include "provider/kugou/settings.h"
#include "provider/kuwo/settings.h"
#include "provider/migu/settings.h"
#include "provider/netease/settings.h"
#include "provider/qq/settings.h"

namespace tunegrab::provider {

struct ServiceSettings {
    netease::Settings netease;
    qq::Settings qq;
    migu::Settings migu;
    kugou::Settings kugou;
    kuwo::Settings kuwo;
};

// The defaults with the overrides of the environment, each service's
// variables as its spec names them.
ServiceSettings LoadServiceSettings(const conf::EnvironmentLookup& lookup);

}  // namespace tunegrab::provider
