// An HTTP cookie as a Set-Cookie line describes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kite/header.h"
#include "utils/timestamp.h"

namespace kite {

enum SameSite : std::int64_t {
    SameSiteNotGiven = 0,
    SameSiteDefaultMode = 1,
    SameSiteLaxMode = 2,
    SameSiteStrictMode = 3,
    SameSiteNoneMode = 4,
};

// Far beyond any real lifetime of a cookie, and far from overflowing an
// instant in seconds.
inline constexpr std::int64_t kLongestMaxAge = std::int64_t{1} << 40;

// What a browser keeps of one cookie, name and value (RFC 6265, 6.1): a
// larger one is no session, and would swell whatever stores it.
inline constexpr std::size_t kLargestCookie = 4096;

struct Cookie {
    std::string Name;
    std::string Value;
    std::string Path;                    // empty when the attribute was absent
    std::string Domain;                  // empty when the attribute was absent
    tunegrab::utils::Timestamp Expires;  // the zero instant when absent
    std::string RawExpires;              // the Expires attribute as received
    // 0: no Max-Age given; negative: delete at once; otherwise seconds.
    std::int64_t MaxAge = 0;
    bool Secure = false;
    bool HttpOnly = false;
    std::int64_t SameSite = SameSiteNotGiven;
    std::string Raw;                    // the whole header line
    std::vector<std::string> Unparsed;  // attributes that were not recognised
};

// Reads one Set-Cookie header line into a cookie record with every attribute
// it gives; nothing when the line holds no valid name=value pair.
std::optional<Cookie> ParseSetCookie(std::string_view line);

// The cookies of every Set-Cookie header, in header order.
std::vector<Cookie> ReadSetCookies(const Headers& headers);

// The cookies as a store that outlives the answer keeps them: Max-Age, which
// counts from `now` and wins over Expires (RFC 6265, 5.3), becomes the
// Expires instant; cookies that are expired or deleted by then are left out.
std::vector<Cookie> WithAbsoluteExpiry(std::vector<Cookie> cookies,
                                       const tunegrab::utils::Timestamp& now);

// "name=value" as a Cookie request header carries it: line breaks in the
// name become "-"; from the value, bytes outside printable ASCII and the
// characters " ; \ are left out, and a value holding a space or a comma is
// quoted.
std::string RequestCookieText(std::string_view name, std::string_view value);

}  // namespace kite
