#include "provider/kit/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "kite/cookie_jar.h"
#include "utils/ascii.h"

namespace tunegrab::provider::kit {
namespace {

// A cookie with an empty value does not count, even under a needed name; names are compared
// without regard to ASCII case.
bool Needed(const SessionCookies& session, const kite::Cookie& cookie) {
    return !cookie.Value.empty() && std::ranges::any_of(session.needed, [&](std::string_view name) {
        return utils::EqualFoldAscii(cookie.Name, name);
    });
}

// The service's cookie names, as the user reads them in an error.
std::string NeededText(const SessionCookies& session) {
    std::string text;
    for (std::size_t i = 0; i < session.needed.size(); ++i) {
        // Three names read "a, b or c": the second gets a comma before it, the last gets " or ".
        if (i > 0) text += i + 1 == session.needed.size() ? " or " : ", ";
        text += session.needed[i];
    }
    return text;
}

}  // namespace

// "Example.com:8080" gives "example.com". A bracketed IPv6 address has colons of its own, so it is
// cut at the bracket instead: "[::1]:80" gives "::1". Without a port, find returns npos and the
// whole text is taken.
std::string HostOf(std::string_view setting) {
    if (setting.starts_with('[')) {
        return utils::AsciiLower(setting.substr(1, setting.find(']') - 1));
    }
    return utils::AsciiLower(setting.substr(0, setting.find(':')));
}

std::vector<kite::Cookie> CookiesOf(const SessionCookies& session, std::string_view web_host,
                                    const std::vector<kite::FileCookie>& lines) {
    const std::string host = HostOf(web_host);
    std::vector<kite::Cookie> taken;
    for (const kite::FileCookie& line : lines) {
        // A cookie of a whole top-level domain (".com", ".cn") would go to
        // every site below it; no site may set one, and none is taken.
        if (kite::IsPublicSuffix(line.host)) continue;
        const bool ours =
            line.include_subdomains
                ? utils::InDomain(host, line.host) ||
                      std::ranges::any_of(session.domains,
                                          [&](std::string_view domain) {
                                              return utils::InDomain(line.host, domain);
                                          })
                : line.host == host;
        if (!ours) continue;
        kite::Cookie cookie = line.cookie;
        cookie.Domain = line.include_subdomains ? "." + line.host : "";
        taken.push_back(std::move(cookie));
    }
    return taken;
}

Result<std::vector<kite::Cookie>> CookiesOfValue(const SessionCookies& session,
                                                 std::string_view value) {
    // With no bare name to give it, a value without any "=" cannot be a cookie, so it is turned
    // down before parsing with a message that shows the expected form.
    if (session.bare_name.empty() && value.find('=') == std::string_view::npos) {
        return std::unexpected(
            Errorf("{}: name=value pairs expected (\"a=1; b=2\")", session.variable));
    }
    auto pairs = kite::ParseCookieHeader(value, session.bare_name);
    if (!pairs)
        return std::unexpected(Wrap(pairs.error(), "{}: {}", session.variable, pairs.error()));
    // The pasted text carries no paths; "/" makes each cookie go with every path of the host.
    for (kite::Cookie& cookie : *pairs) cookie.Path = "/";
    return pairs;
}

Result<std::vector<kite::Cookie>> SessionFrom(const SessionCookies& session,
                                              std::vector<kite::Cookie> cookies,
                                              std::string_view source, std::string_view web_host,
                                              std::chrono::system_clock::time_point now) {
    const auto stamp = utils::Timestamp::FromTimePoint(now);
    const auto lasts = utils::Timestamp::FromTimePoint(now + kImportedSessionLasts);
    std::vector<kite::Cookie> kept;
    for (kite::Cookie& cookie : cookies) {
        // The default has to be filled in before the expiry check, which reads it. A cookie that
        // expires exactly at `now` is dropped.
        if (cookie.Expires.IsZero()) cookie.Expires = lasts;
        if (!stamp.Before(cookie.Expires)) continue;  // expired
        kept.push_back(std::move(cookie));
    }
    // One needed cookie is enough, and the others in `kept` are returned with it, not only the
    // needed ones.
    const bool is_session = session.needed.empty()
                                ? !kept.empty()
                                : std::ranges::any_of(kept, [&](const kite::Cookie& cookie) {
                                      return Needed(session, cookie);
                                  });
    if (!is_session) {
        if (session.needed.empty()) {
            return std::unexpected(
                Errorf("{} holds no unexpired cookie for {}", source, HostOf(web_host)));
        }
        return std::unexpected(Errorf("{} holds no unexpired {} cookie for {}", source,
                                      NeededText(session), HostOf(web_host)));
    }
    return kept;
}

utils::Timestamp ExpiryOf(const SessionCookies& session, const std::vector<kite::Cookie>& cookies) {
    // The session dies with the first cookie it needs that dies.
    const bool any_needed = std::ranges::any_of(
        cookies, [&](const kite::Cookie& cookie) { return Needed(session, cookie); });
    utils::Timestamp first;
    for (const kite::Cookie& cookie : cookies) {
        if (any_needed && !Needed(session, cookie)) continue;
        if (first.IsZero() || cookie.Expires.Before(first)) first = cookie.Expires;
    }
    return first;
}

std::string TimeLeft(const utils::Timestamp& time, std::chrono::system_clock::time_point now) {
    const std::int64_t seconds =
        time.unix_seconds -
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::int64_t left = seconds < 0 ? -seconds : seconds;
    const auto counted = [](std::int64_t count, std::string_view unit) {
        return fmt::format("{} {}{}", count, unit, count == 1 ? "" : "s");
    };
    const std::string span = left >= 86'400 ? counted(left / 86'400, "day")
                             : left >= 3'600
                                 ? counted(left / 3'600, "hour")
                                 : counted(std::max<std::int64_t>(left / 60, 1), "minute");
    return seconds < 0 ? span + " ago" : "in " + span;
}

std::string DayOf(const utils::Timestamp& time) {
    const auto seconds = static_cast<std::time_t>(time.unix_seconds);
    // gmtime_r writes into this local struct, so threads do not share a buffer as they would with
    // gmtime.
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &parts);
    return day;
}

}  // namespace tunegrab::provider::kit
