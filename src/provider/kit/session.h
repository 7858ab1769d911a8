// A service's session as the user brings it from a browser: the cookies of
// the service's domains in a cookies.txt export, or the value of its
// variable; what the configuration keeps of it and how it is told.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kite/cookie.h"
#include "kite/cookie_file.h"
#include "utils/error.h"
#include "utils/timestamp.h"

namespace tunegrab::provider::kit {

// What makes a service's session.
struct SessionCookies {
    // The domains whose cookies are the service's: a cookie for one of them
    // or below it, or for a domain above the web host that the host gets.
    std::span<const std::string_view> domains;
    // The cookies of which one at least makes the cookies a session, the
    // first of them there giving its expiry; none: any cookie will do, and
    // the session expires with its first cookie.
    std::span<const std::string_view> needed;
    // The variable that may hold the session, and the cookie a bare value
    // of it is (none: it takes only name=value pairs).
    std::string_view variable;
    std::string_view bare_name;
};

// How long a cookie without an expiry (a browser session cookie, a pasted
// value) is stored for: it is taken as valid for this run, and the stored
// expiry shows when it will be asked for again.
inline constexpr std::chrono::hours kImportedSessionLasts{24};

// The service's cookies among a cookies.txt file's, for the web host: a
// host-only cookie only where it is the web host's own (then stored without
// a domain); any other keeps its domain. Cookies of other sites, and those
// of a public suffix (".com"), are left.
std::vector<kite::Cookie> CookiesOf(const SessionCookies& session, std::string_view web_host,
                                    const std::vector<kite::FileCookie>& lines);

// The cookies of the service's variable, each for the web host alone.
Result<std::vector<kite::Cookie>> CookiesOfValue(const SessionCookies& session,
                                                 std::string_view value);

// The cookies as a stored session: a cookie without an expiry lasts
// kImportedSessionLasts, an expired one is left out. Where no needed cookie
// is left, there is no session: the error names `source` and the web host.
Result<std::vector<kite::Cookie>> SessionFrom(const SessionCookies& session,
                                              std::vector<kite::Cookie> cookies,
                                              std::string_view source, std::string_view web_host,
                                              std::chrono::system_clock::time_point now);

// When the stored session expires: with the earliest of the cookies it
// needs (see SessionCookies::needed), or of all where it needs none.
utils::Timestamp ExpiryOf(const SessionCookies& session, const std::vector<kite::Cookie>& cookies);

// How far the time is from now, as the user reads it: "in 3 days", "in 5
// hours", "in 1 minute", "2 days ago".
std::string TimeLeft(const utils::Timestamp& time, std::chrono::system_clock::time_point now);

// The day as the user reads it: "2027-03-02" (UTC).
std::string DayOf(const utils::Timestamp& time);

// The host of a host setting, without its port, lower-cased.
std::string HostOf(std::string_view setting);

}  // namespace tunegrab::provider::kit
