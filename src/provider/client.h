// The one request client of a run, shared by every service request and
// every track download, set up on first use for the service that asked.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "conf/config.h"
#include "conf/settings.h"
#include "kite/client.h"
#include "provider/provider.h"

namespace tunegrab::provider {

class SharedClient {
public:
    // `client` is the one to share; tests pass one with their own limits.
    SharedClient(const conf::Settings& settings, const conf::Config& config,
                 std::unique_ptr<kite::Client> client = kite::New());
    SharedClient(const SharedClient&) = delete;
    SharedClient& operator=(const SharedClient&) = delete;

    // The client. The first call sets it up for its service: Origin and
    // Referer of that service (and, for NetEase, the cookies stored at that
    // moment, see StoreSessionCookies), and a user agent picked at random for
    // the whole run. Later calls get the same client whatever service they
    // name.
    kite::Client& For(Service service);

    // The call every service's `request` makes: a GET of the address with
    // the options, status 200 required.
    kite::Response GetWithStatusOk(Service service, const std::string& address,
                                   const std::vector<kite::RequestOption>& options);

    // The whole body of a GET of the address (status 200), refused once it
    // goes past `most` bytes: for the small things an answer points at, a
    // cover or a lyric file.
    Result<std::string> GetSmall(Service service, const std::string& address, std::size_t most);

private:
    const conf::Settings& settings_;
    const conf::Config& config_;
    std::unique_ptr<kite::Client> client_;
    std::once_flag set_up_;
};

// The client of a run: kite's defaults, a cookie jar, and the configured
// retries of requests that failed for a passing reason, each announced with a
// Warn line that gives the cause.
std::unique_ptr<kite::Client> NewRunClient(const conf::Settings& settings,
                                           const conf::Config& config);

// The Warn line that announces a retry and its cause.
void AnnounceRetry(const kite::RetryNotice& notice);

// One of the browser user agents, uniformly at random.
std::string chooseUserAgent();

// The user agents to choose from, in order.
const std::vector<std::string_view>& UserAgents();

// Puts stored cookies into the jar as if `site_host` had just set them over
// https, so that every request, each redirect included, carries only those
// that RFC 6265 gives its address: their domain (a cookie without one is for
// that host alone), their path, Secure ones only over https, none expired.
// A stored Max-Age counts from when it was set, so a stored expiry time
// rules; one with neither lasts for the run.
void StoreSessionCookies(kite::CookieJar& jar, const std::vector<kite::Cookie>& cookies,
                         const std::string& site_host);

}  // namespace tunegrab::provider
