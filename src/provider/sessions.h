// The user's own sessions of every service: imported from a browser's
// cookies.txt export or the services' variables, and listed without a
// value.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "conf/config.h"
#include "provider/service_settings.h"
#include "utils/error.h"

namespace tunegrab::provider {

struct Context;
struct ServiceSpec;

// Replaces the stored session of each service that the cookies.txt file
// (when one is named; it is read once) or else the service's variable has
// cookies of, and says so in one line a service ("QQ Music: 4 cookies,
// expires 2027-03-02"), never a value. A service whose cookies in the file
// make no session keeps its stored one, with a Warn line; a file that makes
// no session of any service, one that does not read, and a variable that
// does not make a session fail, and nothing is stored. How many services'
// sessions were replaced.
Result<std::size_t> ImportSessions(const ServiceSettings& settings, conf::Config& config,
                                   const std::string& cookies_file,
                                   std::chrono::system_clock::time_point now);

// Renews the service's stored session where it expires within a day and
// can be renewed, saying in one Warn line where that failed (the stored
// session then stays as it was).
void RenewIfDue(const Context& run, const ServiceSpec& service,
                std::chrono::system_clock::time_point now);

// A line a service: whether a session is stored, the names of its cookies
// and when it expires; never a value.
std::string ListSessions(const conf::Config& config, std::chrono::system_clock::time_point now);

}  // namespace tunegrab::provider
