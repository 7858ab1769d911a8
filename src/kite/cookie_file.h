// Cookies as users carry them from a browser: a Netscape cookies.txt file
// (what browsers' export extensions, curl and wget write) and the text of a
// Cookie header ("MUSIC_U=...; __csrf=...").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kite/cookie.h"
#include "utils/error.h"

namespace kite {

// One line of a cookies.txt file.
struct FileCookie {
    std::string host;  // lower case, without a leading dot
    bool include_subdomains = false;
    // Name, value, path, Secure, HttpOnly and, unless it is a session
    // cookie (expiry 0), Expires; Domain is left empty.
    Cookie cookie;
    std::size_t line = 0;  // its number in the file, from 1
};

// Reads every cookie line: seven tab-separated fields (domain, include
// sub-domains TRUE/FALSE, path, secure TRUE/FALSE, expiry in seconds since
// 1970 with 0 for a session cookie, name, value), the domain prefixed by
// "#HttpOnly_" for HttpOnly cookies. Other lines starting with "#", and empty
// ones, are comments. A line of another shape fails, naming its number, and
// so does a value with a ";" or a blank, which a Cookie header cannot carry
// as it is. A line of the same name, domain and path as an earlier one
// replaces it, as a browser's store does (RFC 6265, 5.3 step 11).
tunegrab::Result<std::vector<FileCookie>> ParseCookiesTxt(std::string_view text);

// Reads "name=value" pairs separated by ";". A text without "=" is one
// value, of the cookie named `bare_name`. An empty name, or a control
// character, fails, naming the pair.
tunegrab::Result<std::vector<Cookie>> ParseCookieHeader(std::string_view text,
                                                        std::string_view bare_name);

}  // namespace kite
