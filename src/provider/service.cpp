#include "provider/service.h"

#include <array>
#include <utility>

namespace tunegrab::provider {
namespace {

constexpr std::array<std::pair<Service, std::string_view>, 5> kNames = {{
    {Service::NetEase, "netease"},
    {Service::QQ, "qq"},
    {Service::Migu, "migu"},
    {Service::Kugou, "kugou"},
    {Service::Kuwo, "kuwo"},
}};

}  // namespace

std::string_view ServiceName(Service service) {
    for (const auto& [known, name] : kNames) {
        if (known == service) return name;
    }
    return "unknown";
}

std::optional<Service> ServiceNamed(std::string_view name) {
    for (const auto& [service, known] : kNames) {
        if (known == name) return service;
    }
    return std::nullopt;
}

}  // namespace tunegrab::provider
