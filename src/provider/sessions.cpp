#include "provider/sessions.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "kite/cookie_file.h"
#include "kite/cookie_jar.h"
#include "provider/context.h"
#include "provider/spec.h"
#include "scribe/scribe.h"
#include "utils/file.h"

namespace tunegrab::provider {
namespace {

// The largest cookies.txt read: far beyond any browser's export.
constexpr std::size_t kMostCookieFileBytes = 16 << 20;

std::string Count(std::size_t cookies) {
    return fmt::format("{} {}", cookies, cookies == 1 ? "cookie" : "cookies");
}

// The service's session from the file, or else from its variable; none
// where neither has cookies of it.
Result<std::optional<std::vector<kite::Cookie>>> SessionOf(
    const ServiceSpec& service, const SessionHook& hook, const ServiceSettings& settings,
    const std::optional<std::vector<kite::FileCookie>>& file, const std::string& file_name,
    std::chrono::system_clock::time_point now) {
    const std::string& web_host = service.web_host(settings);
    std::vector<kite::Cookie> cookies;
    std::string source;
    if (file) {
        cookies = kit::CookiesOf(hook.cookies, web_host, *file);
        source = file_name;
    } else if (const std::string& value = hook.variable(settings); !value.empty()) {
        auto pasted = kit::CookiesOfValue(hook.cookies, value);
        if (!pasted) return std::unexpected(pasted.error());
        cookies = std::move(*pasted);
        source = hook.cookies.variable;
    }
    if (cookies.empty()) return std::nullopt;
    auto session = kit::SessionFrom(hook.cookies, std::move(cookies), source, web_host, now);
    if (!session) return std::unexpected(session.error());
    return std::move(*session);
}

}  // namespace

Result<std::size_t> ImportSessions(const ServiceSettings& settings, conf::Config& config,
                                   const std::string& cookies_file,
                                   std::chrono::system_clock::time_point now) {
    std::optional<std::vector<kite::FileCookie>> file;
    if (!cookies_file.empty()) {
        auto text = utils::ReadFile(cookies_file, kMostCookieFileBytes);
        if (!text) return std::unexpected(text.error());
        auto lines = kite::ParseCookiesTxt(*text);
        if (!lines) {
            return std::unexpected(Wrap(lines.error(), "{}: {}", cookies_file, lines.error()));
        }
        for (const kite::FileCookie& line : *lines) {
            if (kite::IsPublicSuffix(line.host)) {
                scribe::Warnf("{} line {}: a cookie of the public suffix {} is never taken",
                              cookies_file, line.line, line.host);
            }
        }
        file = std::move(*lines);
    }
    // Every session is made before any is stored: one that fails stores none.
    std::vector<std::pair<const ServiceSpec*, std::vector<kite::Cookie>>> taken;
    std::string domains;
    for (const ServiceSpec* service : AllServices()) {
        if (service->session == nullptr) continue;
        const SessionHook& hook = *service->session;
        std::string own;
        for (std::string_view domain : hook.cookies.domains) {
            own += (own.empty() ? "" : ", ") + std::string(domain);
        }
        domains += (domains.empty() ? "" : ", ") + own;
        auto session = SessionOf(*service, hook, settings, file, cookies_file, now);
        if (!session && !file) {
            return std::unexpected(
                Wrap(session.error(), "{}: {}", service->label, session.error()));
        }
        if (!session) {
            scribe::Warnf("{}: {}; its stored session stays", service->label,
                          session.error().Text());
            continue;
        }
        if (*session) {
            taken.emplace_back(service, std::move(**session));
        } else if (file) {
            scribe::Infof("{}: {} holds no cookie of {}; {}", service->label, cookies_file, own,
                          StoredSession(*service, config).empty() ? "no session stored"
                                                                  : "its stored session stays");
        }
    }
    if (file && taken.empty()) {
        return std::unexpected(
            Errorf("{} holds no session of any service (cookies of {})", cookies_file, domains));
    }
    for (auto& [service, cookies] : taken) {
        const utils::Timestamp expires = kit::ExpiryOf(service->session->cookies, cookies);
        scribe::Infof("{}: {}, expires {}, {}", service->label, Count(cookies.size()),
                      kit::DayOf(expires), kit::TimeLeft(expires, now));
        StoreSession(*service, config, std::move(cookies));
    }
    return taken.size();
}

void RenewIfDue(const Context& run, const ServiceSpec& service,
                std::chrono::system_clock::time_point now) {
    constexpr auto kRenewedAhead = std::chrono::hours(24);
    if (service.session == nullptr || service.session->renew == nullptr) return;
    const std::vector<kite::Cookie>& stored = StoredSession(service, run.config);
    if (stored.empty() || !service.session->renewable(stored)) return;
    const utils::Timestamp expires = kit::ExpiryOf(service.session->cookies, stored);
    // One whose expiry is not known is not known to be due.
    if (expires.IsZero() || !expires.Before(utils::Timestamp::FromTimePoint(now + kRenewedAhead))) {
        return;
    }
    if (auto renewed = service.session->renew(run); !renewed) {
        scribe::Warnf(
            "{} session could not be renewed ({}); the stored one is kept (it expires {})",
            service.label, renewed.error().Text(), kit::TimeLeft(expires, now));
        return;
    }
    const utils::Timestamp until =
        kit::ExpiryOf(service.session->cookies, StoredSession(service, run.config));
    scribe::Infof("{} session renewed: expires {}, {}", service.label, kit::DayOf(until),
                  kit::TimeLeft(until, now));
}

std::string ListSessions(const conf::Config& config, std::chrono::system_clock::time_point now) {
    const auto stamp = utils::Timestamp::FromTimePoint(now);
    std::string listed;
    for (const ServiceSpec* service : AllServices()) {
        if (service->session == nullptr) continue;
        const std::vector<kite::Cookie>& cookies = StoredSession(*service, config);
        if (cookies.empty()) {
            listed += fmt::format("{}: no session stored\n", service->label);
            continue;
        }
        std::string names;
        for (const kite::Cookie& cookie : cookies) {
            names += (names.empty() ? "" : ", ") + scribe::Escaped(cookie.Name);
        }
        const utils::Timestamp expires = kit::ExpiryOf(service->session->cookies, cookies);
        const std::string when =
            expires.IsZero()
                ? "no expiry stored"
                : fmt::format("{} {}, {}", stamp.Before(expires) ? "expires" : "expired",
                              kit::DayOf(expires), kit::TimeLeft(expires, now));
        const SessionHook& hook = *service->session;
        const std::string_view renewal =
            hook.renewable != nullptr && hook.renewable(cookies)
                ? "tunegrab renews it in its last day"
                : "tunegrab cannot renew it: import fresh cookies before it expires";
        listed += fmt::format("{}: {} ({}), {}; {}\n", service->label, Count(cookies.size()), names,
                              when, renewal);
    }
    return listed;
}

}  // namespace tunegrab::provider
