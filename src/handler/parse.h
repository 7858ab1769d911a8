// Turns a music address into the page of its service.
#pragma once

#include <string>
#include <string_view>

#include "provider/page.h"
#include "provider/service_settings.h"
#include "utils/error.h"

namespace tunegrab::handler {

// Finds the leftmost web host of the five services anywhere in the address
// (at one position the hosts are tried NetEase, QQ Music, Migu, Kugou, Kuwo)
// and hands the whole address to that service's recogniser.
Result<provider::Page> Parse(const provider::ServiceSettings& settings, std::string_view address);

// One line that says which addresses would be taken: the page forms of the
// service whose host the address names, or else the five services' hosts.
std::string AddressHint(const provider::ServiceSettings& settings, std::string_view address);

// Every service's page forms, one line each after a heading.
std::string AddressForms(const provider::ServiceSettings& settings);

}  // namespace tunegrab::handler
