// The request clients of a run, one for each service it asks, shared by
// every request and track download of that service; each set up on first
// use with its service's headers.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "conf/config.h"
#include "conf/settings.h"
#include "kite/client.h"
#include "provider/provider.h"
#include "provider/service_settings.h"

namespace tunegrab::provider {

struct ServiceSpec;

// One of the browser user agents, uniformly at random.
std::string ChooseUserAgent();

class SharedClient {
public:
    using ClientMaker = std::function<std::unique_ptr<kite::Client>()>;

    // `client` serves the first service that asks; tests pass one with their
    // own limits. `more` makes the client of each further service a run
    // asks (several addresses of several services); without it the first
    // client serves every service, with the first one's headers.
    SharedClient(const conf::Settings& settings, const ServiceSettings& services,
                 const conf::Config& config, std::unique_ptr<kite::Client> client = kite::New(),
                 ClientMaker more = {});
    SharedClient(const SharedClient&) = delete;
    SharedClient& operator=(const SharedClient&) = delete;

    // A request of the service through its client, with the service's own
    // headers (the Origin and Referer of its `ServiceSpec`, and the user agent picked at
    // random for the whole run) before the options. The first request of a
    // service sets its client up: the session its `ServiceSpec` stores in the jar
    // (NetEase's cookies at that moment). Safe from any thread.
    kite::Response Request(Service service, std::string_view method, std::string_view address,
                           const std::vector<kite::RequestOption>& options);

    // The GET that most services' calls make: of the address with
    // the options, status 200 required.
    kite::Response GetWithStatusOk(Service service, const std::string& address,
                                   const std::vector<kite::RequestOption>& options);

    // The whole body of a GET of the address (status 200), refused once it
    // goes past `most` bytes: for the small things an answer points at, a
    // cover or a lyric file. A side call (see SideCallOptions).
    Result<std::string> GetSmall(Service service, const std::string& address, std::size_t most);

    // What a request for a track's extras (its cover, its lyrics) carries: a
    // deadline of the side-call setting from now, its one retry and its body
    // included, so that a slow or silent host never holds the track.
    std::vector<kite::RequestOption> SideCallOptions() const;

private:
    // What bounds a call of the service (not a track's body, which has a
    // stall limit of its own): it ends by the deadline of the call under
    // way on the thread (kit::CallStarted) or of its own, the call setting
    // from now, and its answer's head must come within the stall limit.
    kite::RequestOption CallLimits() const;
    // The service's client, set up on first use.
    kite::Client& For(Service service);
    // Gives the client its service's session, where its `ServiceSpec` keeps one.
    void SetUp(kite::Client& client, Service service) const;

    static constexpr std::size_t kServices = 5;

    const conf::Settings& settings_;
    const ServiceSettings& services_;
    const conf::Config& config_;
    const ClientMaker more_;
    const std::string user_agent_ = ChooseUserAgent();
    std::unique_ptr<kite::Client> first_;  // until a service takes it
    std::mutex mu_;
    std::array<std::unique_ptr<kite::Client>, kServices> made_;
    // Each service's client once set up: read without the lock on every
    // request.
    std::array<std::atomic<kite::Client*>, kServices> ready_{};
};

// The client of a run: kite's defaults, a cookie jar, and the configured
// retries of requests that failed for a passing reason, each announced with a
// Warn line that gives the cause.
std::unique_ptr<kite::Client> NewRunClient(const conf::Settings& settings,
                                           const conf::Config& config);

// The Warn line that announces a retry and its cause.
void AnnounceRetry(const kite::RetryNotice& notice);

// The Warn line that says a stored session of the service expires within
// three days, or has expired, and what to do; nothing for one that lasts.
void AnnounceExpiry(const ServiceSpec& service, const std::vector<kite::Cookie>& stored,
                    std::chrono::system_clock::time_point now);

// The user agents to choose from, in order.
const std::vector<std::string_view>& UserAgents();

// Puts stored cookies into the jar as if they had just been set over https
// (one without a domain by `site_host`, a domain cookie by its domain), so
// that every request, each redirect included, carries only those
// that RFC 6265 gives its address: their domain (a cookie without one is for
// that host alone), their path, Secure ones only over https, none expired.
// A stored Max-Age counts from when it was set, so a stored expiry time
// rules; one with neither lasts for the run.
void StoreSessionCookies(kite::CookieJar& jar, const std::vector<kite::Cookie>& cookies,
                         const std::string& site_host);

}  // namespace tunegrab::provider
