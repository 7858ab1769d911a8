#include <array>

#include "provider/kugou/spec.h"
#include "provider/kuwo/spec.h"
#include "provider/migu/spec.h"
#include "provider/netease/spec.h"
#include "provider/qq/spec.h"
#include "provider/service_settings.h"
#include "provider/spec.h"

namespace tunegrab::provider {

std::span<const ServiceSpec* const> AllServices() {
    static const std::array<const ServiceSpec*, 5> services = {
        &netease::Spec(), &qq::Spec(), &migu::Spec(), &kugou::Spec(), &kuwo::Spec(),
    };
    return services;
}

ServiceSettings LoadServiceSettings(const conf::EnvironmentLookup& lookup) {
    ServiceSettings settings;
    for (const ServiceSpec* spec : AllServices()) spec->load_settings(settings, lookup);
    return settings;
}

const ServiceSpec& SpecOf(Service service) {
    for (const ServiceSpec* spec : AllServices()) {
        if (spec->service == service) return *spec;
    }
    // Every value of the enumeration has its `ServiceSpec`.
    return *AllServices().front();
}

const std::vector<kite::Cookie>& StoredSession(const ServiceSpec& service,
                                               const conf::Config& config) {
    if (service.session != nullptr && service.session->stored_in != nullptr) {
        return config.*service.session->stored_in;
    }
    return config.SessionOf(service.name);
}

void StoreSession(const ServiceSpec& service, conf::Config& config,
                  std::vector<kite::Cookie> cookies) {
    if (service.session != nullptr && service.session->stored_in != nullptr) {
        config.*service.session->stored_in = std::move(cookies);
    } else {
        config.StoreSession(service.name, std::move(cookies));
    }
}

}  // namespace tunegrab::provider
