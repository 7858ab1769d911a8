// The one request client of the run, shared by every service request and
// every track download, set up on first use for the service that asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kite/client.h"

namespace tunegrab::provider {

// The shared client. The first call sets it up for its provider: Origin and
// Referer of that service (and, for NetEase, its stored cookies), and a user
// agent picked at random for the whole run. Later calls get the same client
// whatever number they pass.
kite::Client& Client(int provider);

// The call every service's `request` makes: a GET of the address through
// the shared client with the options, status 200 required.
kite::Response GetWithStatusOk(int provider, const std::string& address,
                               const std::vector<kite::RequestOption>& options);

// One of the browser user agents, uniformly at random.
std::string chooseUserAgent();

// The user agents to choose from, in order.
const std::vector<std::string_view>& UserAgents();

// Attaches each cookie only to requests for a host it belongs to: its Domain
// or a sub-domain of it, or for a cookie without Domain, `default_host`
// itself. Stored login cookies never reach hosts of other sites.
kite::RequestOption WithSiteCookies(std::vector<kite::Cookie> cookies, std::string default_host);

}  // namespace tunegrab::provider
