#include "provider/client.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>

#include "provider/kit/routes.h"
#include "provider/kit/session.h"
#include "provider/spec.h"
#include "scribe/scribe.h"

namespace tunegrab::provider {
namespace {}  // namespace

// Built once, on the first call, which the language makes thread-safe. The views point at string
// literals, so they stay valid for the whole program.
const std::vector<std::string_view>& UserAgents() {
    static const std::vector<std::string_view> agents = {
        "Mozilla/5.0 (iPhone; CPU iPhone OS 9_1 like Mac OS X) AppleWebKit/601.1.46 (KHTML, like "
        "Gecko) Version/9.0 Mobile/13B143 Safari/601.1",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 9_1 like Mac OS X) AppleWebKit/601.1.46 (KHTML, like "
        "Gecko) Version/9.0 Mobile/13B143 Safari/601.1",
        "Mozilla/5.0 (Linux; Android 5.0; SM-G900P Build/LRX21T) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/59.0.3071.115 Mobile Safari/537.36",
        "Mozilla/5.0 (Linux; Android 6.0; Nexus 5 Build/MRA58N) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/59.0.3071.115 Mobile Safari/537.36",
        "Mozilla/5.0 (Linux; Android 5.1.1; Nexus 6 Build/LYZ28E) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/59.0.3071.115 Mobile Safari/537.36",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 10_3_2 like Mac OS X) AppleWebKit/603.2.4 (KHTML, like "
        "Gecko) Mobile/14F89;GameHelper",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 10_0 like Mac OS X) AppleWebKit/602.1.38 (KHTML, like "
        "Gecko) Version/10.0 Mobile/14A300 Safari/602.1",
        "Mozilla/5.0 (iPad; CPU OS 10_0 like Mac OS X) AppleWebKit/602.1.38 (KHTML, like Gecko) "
        "Version/10.0 Mobile/14A300 Safari/602.1",
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.12; rv:46.0) Gecko/20100101 Firefox/46.0",
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_12_5) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/59.0.3071.115 Safari/537.36",
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_12_5) AppleWebKit/603.2.4 (KHTML, like Gecko) "
        "Version/10.1.1 Safari/603.2.4",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:46.0) Gecko/20100101 Firefox/46.0",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/51.0.2704.103 Safari/537.36",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/42.0.2311.135 Safari/537.36 Edge/13.10586",
    };
    return agents;
}

std::string ChooseUserAgent() {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::mt19937_64 generator(static_cast<std::uint64_t>(nanoseconds));
    // Both bounds are inclusive, hence the minus one; the list must not be empty, or the upper
    // bound would wrap around. The draw is over entries, so a string listed twice is twice as
    // likely.
    std::uniform_int_distribution<std::size_t> pick(0, UserAgents().size() - 1);
    return std::string(UserAgents()[pick(generator)]);
}

std::unique_ptr<kite::Client> NewRunClient(const conf::Settings& settings,
                                           const conf::Config& config) {
    kite::BaseConfig base;
    // Fewer, larger reads cost the kernel less per byte (one track streams
    // about a tenth faster with 64 KiB than with 16); the buffers of all the
    // transfers at once take from the run's memory, so more at once get
    // smaller ones.
    constexpr long kReceiveBuffers = 256 << 10;
    kite::TransportSettings transport;
    // The budget is split among the downloads and kept between 16 and 64 KiB: 1 to 4 downloads get
    // 64, 8 get 32, and 16 or more get 16. So beyond 16 the buffers together exceed the 256 KiB.
    // Taking at least 1 avoids a division by zero.
    transport.receive_buffer_bytes = std::clamp(
        kReceiveBuffers / std::max(config.ConcurrentDownloadTasksCount, 1), 16L << 10, 64L << 10);
    base.transport = transport;
    // SetUp stores a service's session here; it passes over a client that has no jar.
    base.jar = std::make_shared<kite::CookieJar>();
    base.retry.attempts = config.Retries;
    base.retry.base_delay = std::chrono::milliseconds(settings.retry_base_ms);
    base.retry.on_retry = AnnounceRetry;
    return kite::New(std::move(base));
}

void AnnounceRetry(const kite::RetryNotice& notice) {
    // The delay is converted before the division, so that fractions survive: 1500 becomes 1.5.
    scribe::Warnf("retry {} of {} in {:.1f} s: {}: {}", notice.attempt, notice.attempts,
                  static_cast<double>(notice.delay.count()) / 1000, notice.what, notice.cause);
}

void StoreSessionCookies(kite::CookieJar& jar, const std::vector<kite::Cookie>& cookies,
                         const std::string& site_host) {
    for (kite::Cookie cookie : cookies) {
        // Works on the loop's own copy, so the caller's cookie keeps its value. Only a positive
        // age is cleared; zero or a negative one reaches the jar unchanged.
        if (cookie.MaxAge > 0) cookie.MaxAge = 0;
        // A domain cookie as its own domain set it, so that one below the
        // site's host (a service's API host) holds too.
        const std::string host = cookie.Domain.empty() ? site_host
                                                       : std::string(cookie.Domain.starts_with('.')
                                                                         ? cookie.Domain.substr(1)
                                                                         : cookie.Domain);
        // The jar judges a cookie by the address that sets it, so each gets an origin of its own:
        // the domain ".a.b" is set by host "a.b", and an empty domain by `site_host`.
        auto origin = kite::Url::Parse("https://" + host + "/");
        if (!origin) continue;  // no host to hold it: it is not sent
        jar.SetCookies(*origin, {cookie});
    }
}

// Settings, services and config are kept as references and must outlive this object. At least one
// of `client` and `more` has to be given, as For has no other source for a client.
SharedClient::SharedClient(const conf::Settings& settings, const ServiceSettings& services,
                           const conf::Config& config, std::unique_ptr<kite::Client> client,
                           ClientMaker more)
    : settings_(settings),
      services_(services),
      config_(config),
      more_(std::move(more)),
      first_(std::move(client)) {}

kite::Response SharedClient::Request(Service service, std::string_view method,
                                     std::string_view address,
                                     const std::vector<kite::RequestOption>& options) {
    // The service's own headers first, so that the call's own (a media
    // host's Referer) replace them: whichever client serves it, each
    // service's requests carry its headers and no other's.
    std::vector<kite::RequestOption> with_service;
    with_service.reserve(options.size() + 2);
    const ServiceSpec& spec = SpecOf(service);
    if (spec.origin != nullptr) {
        const std::string origin = spec.origin(services_);
        with_service.push_back(kite::WithHeaders({{"Origin", origin}, {"Referer", origin}}));
    }
    with_service.push_back(kite::WithHeaders({{"User-Agent", user_agent_}}));
    with_service.insert(with_service.end(), options.begin(), options.end());
    with_service.push_back(CallLimits());
    return For(service).Request(method, address, with_service);
}

kite::Response SharedClient::GetWithStatusOk(Service service, const std::string& address,
                                             const std::vector<kite::RequestOption>& options) {
    // GetSmall relies on any other status ending up in `Err`, since it reads `R` right after
    // testing that.
    return Request(service, "GET", address, options).EnsureStatus(200);
}

Result<std::string> SharedClient::GetSmall(Service service, const std::string& address,
                                           std::size_t most) {
    kite::Response answer = GetWithStatusOk(service, address, SideCallOptions());
    if (answer.Err) return std::unexpected(*answer.Err);
    // Refuses an oversized body before reading any of it. The comparison is signed, so a negative
    // length passes and is left to the count below.
    if (answer.R->ContentLength > static_cast<std::int64_t>(most)) {
        return std::unexpected(Errorf("{} bytes, more than the {} taken",
                                      static_cast<long long>(answer.R->ContentLength), most));
    }
    std::string bytes;
    auto read = answer.R->Body.CopyTo([&](std::string_view chunk) -> Result<> {
        // Tested before the chunk is added, so `bytes` never grows past `most`. With 90 of 100
        // bytes held, a chunk of 10 still fits and one of 11 is refused.
        if (bytes.size() + chunk.size() > most) {
            return std::unexpected(Errorf("more than the {} bytes taken", most));
        }
        bytes += chunk;
        return {};
    });
    // A transfer that breaks off gives its error, and the part already received is dropped.
    if (!read) return std::unexpected(read.error());
    return bytes;
}

kite::RequestOption SharedClient::CallLimits() const {
    return [this](kite::Request& request) -> Result<> {
        // A track's body takes as long as the line needs; its own stall
        // limit watches it.
        if (request.StallLimit) return {};
        const auto now = std::chrono::steady_clock::now();
        const auto call = std::chrono::seconds(settings_.call_seconds);
        const auto deadline = kit::CallStarted().value_or(now) + call;
        if (deadline <= now) {
            return std::unexpected(Errorf("the call's {} s ran out before this request",
                                          static_cast<long long>(settings_.call_seconds)));
        }
        request.Deadline = request.Deadline ? std::min(*request.Deadline, deadline) : deadline;
        // A head that dribbles in is no answer: it must be whole within the
        // stall limit, as a track's must.
        request.StallLimit = std::chrono::seconds(settings_.stall_seconds);
        return {};
    };
}

std::vector<kite::RequestOption> SharedClient::SideCallOptions() const {
    // Make this list anew for each call: the deadline runs from the moment it is built, so a kept
    // list would have part of its time used up.
    return {kite::WithDeadline(std::chrono::seconds(settings_.side_call_seconds)),
            kite::WithRetriesAtMost(1)};
}

// The service's enum value indexes both arrays without a bounds check, so it must stay below
// `kServices`.
kite::Client& SharedClient::For(Service service) {
    const auto index = static_cast<std::size_t>(service);
    // The acquire pairs with the release store at the end: a thread that sees the pointer also
    // sees the finished client with its cookies.
    if (kite::Client* ready = ready_[index].load(std::memory_order_acquire)) return *ready;

    std::lock_guard lock(mu_);
    // Another thread may have set the service up while this one waited for the lock. Relaxed is
    // enough here, because the mutex already orders the two.
    if (kite::Client* ready = ready_[index].load(std::memory_order_relaxed)) return *ready;
    kite::Client* client = nullptr;
    // The move empties `first_`, so this branch serves one service only; later ones go on to
    // `more_` or share.
    if (first_) {
        made_[index] = std::move(first_);
        client = made_[index].get();
        SetUp(*client, service);
    } else if (more_) {
        made_[index] = more_();
        client = made_[index].get();
        SetUp(*client, service);
    } else {
        // One client for every service: the one the first service took.
        for (const auto& made : made_) {
            if (made) client = made.get();
        }
    }
    // Has to come after SetUp: once stored, other threads use the client without taking the lock.
    ready_[index].store(client, std::memory_order_release);
    return *client;
}

void SharedClient::SetUp(kite::Client& client, Service service) const {
    const ServiceSpec& spec = SpecOf(service);
    if (kite::CookieJar* jar = client.Jar(); jar != nullptr && spec.session != nullptr) {
        const std::vector<kite::Cookie>& stored = StoredSession(spec, config_);
        AnnounceExpiry(spec, stored, std::chrono::system_clock::now());
        StoreSessionCookies(*jar, stored, spec.web_host(services_));
    }
}

void AnnounceExpiry(const ServiceSpec& service, const std::vector<kite::Cookie>& stored,
                    std::chrono::system_clock::time_point now) {
    // One about to die that nothing renews is said once a run, while there
    // is time to bring a new one.
    constexpr auto kWarnedAhead = std::chrono::hours(3 * 24);
    if (stored.empty()) return;
    // One that can be renewed is renewed, or said not to be, by its run.
    if (service.session->renewable != nullptr && service.session->renewable(stored)) return;
    const utils::Timestamp expires = kit::ExpiryOf(service.session->cookies, stored);
    if (expires.IsZero() || !expires.Before(utils::Timestamp::FromTimePoint(now + kWarnedAhead))) {
        return;
    }
    const bool expired = !utils::Timestamp::FromTimePoint(now).Before(expires);
    const std::string_view login = service.session->login_flag;
    scribe::Warnf("{} session {} {}: {}import fresh cookies with -cookies FILE", service.label,
                  expired ? "expired" : "expires", kit::TimeLeft(expires, now),
                  login.empty() ? "" : fmt::format("log in again with {} or ", login));
}

}  // namespace tunegrab::provider
