// Every service's hosts and protocol values, as the run uses them: each
// service's own record, declared in its folder.
#pragma once

#include <string>
#include <type_traits>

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

// A text of a service's settings (a host, its session's variable), as its
// `ServiceSpec` reads it: SettingIn<&ServiceSettings::kuwo, &kuwo::Settings::web_host>.
template <auto kService, auto kText>
const std::string& SettingIn(const ServiceSettings& settings) {
    return settings.*kService.*kText;
}

// Replaces a service's settings by the environment's variables of its
// overrides, for its `ServiceSpec`.
template <auto kService, const auto& kOverrides>
void LoadOverrides(ServiceSettings& settings, const conf::EnvironmentLookup& lookup) {
    auto& own = settings.*kService;
    conf::ApplyTextOverrides<std::remove_cvref_t<decltype(own)>>(own, kOverrides, lookup);
}

// The defaults with the overrides of the environment, each service's
// variables as its `ServiceSpec` names them.
ServiceSettings LoadServiceSettings(const conf::EnvironmentLookup& lookup);

}  // namespace tunegrab::provider
