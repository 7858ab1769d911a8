// The services as the run tells them apart, and the names that stored
// records know them by (each service's `ServiceSpec` holds its own).
#pragma once

#include <optional>
#include <string_view>

namespace tunegrab::provider {

// Numbered as they always were.
enum class Service { NetEase = 0, QQ = 1, Migu = 2, Kugou = 3, Kuwo = 4 };

// "netease", "qq", "migu", "kugou", "kuwo".
std::string_view ServiceName(Service service);
// The service of that name; none for any other text.
std::optional<Service> ServiceNamed(std::string_view name);

}  // namespace tunegrab::provider
