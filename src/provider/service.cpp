#include "provider/service.h"

#include "provider/spec.h"

namespace tunegrab::provider {

std::string_view ServiceName(Service service) {
    for (const ServiceSpec* spec : AllServices()) {
        if (spec->service == service) return spec->name;
    }
    return "unknown";
}

std::optional<Service> ServiceNamed(std::string_view name) {
    for (const ServiceSpec* spec : AllServices()) {
        if (spec->name == name) return spec->service;
    }
    return std::nullopt;
}

}  // namespace tunegrab::provider
