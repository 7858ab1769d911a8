// The outgoing request as request options see it, and the options that set
// its headers, query, body and cookies.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kite/cookie.h"
#include "kite/header.h"
#include "kite/url.h"
#include "kite/value.h"
#include "utils/error.h"

namespace kite {

struct Request {
    std::string Method;
    Url URL;
    Headers Header;
    std::optional<std::string> Body;  // none: the request has no body
    // For bodies of any size on any line: instead of the client's overall
    // time-out, the transfer fails only once no byte came for this long.
    std::optional<std::chrono::seconds> StallLimit = std::nullopt;
    // Whether the client's retry policy applies; a caller that retries the
    // whole exchange itself turns it off.
    bool MayRetry = true;
    // Whether a redirect is followed; when not, the redirect answer itself
    // is the response (a short link's Location is what the caller wants).
    bool FollowRedirects = true;
    // When set: the whole request, its retries, their waits and its body
    // included, ends by then, however the client is set up.
    std::optional<std::chrono::steady_clock::time_point> Deadline = std::nullopt;
    // When set: at most this many retries, fewer than the client's policy.
    std::optional<int> MostRetries = std::nullopt;
};

// Amends the outgoing request, or fails it before anything is sent.
using RequestOption = std::function<tunegrab::Result<>(Request&)>;

// Sets each header (name in canonical form) to its single value.
RequestOption WithHeaders(Value headers);

// Sets each query key to its single value, replacing what the address had
// under it; the whole query is rewritten, keys sorted.
RequestOption WithParams(Value params);

// The form encoding of the pairs as the body, with its Content-Type.
RequestOption WithForm(Value form);

// The bytes as the body, as they are, with the Content-Type.
RequestOption WithBody(std::string body, std::string content_type);

// Appends name=value of each cookie, in order, to the Cookie header. Only
// name and value count; the list is the one given here.
RequestOption WithCookies(std::vector<Cookie> cookies);

// See Request::StallLimit.
RequestOption WithStallLimit(std::chrono::seconds limit);

// See Request::MayRetry.
RequestOption WithoutRetries();

// See Request::FollowRedirects.
RequestOption WithoutRedirects();

// See Request::Deadline: the request ends within this long from now.
RequestOption WithDeadline(std::chrono::milliseconds within);

// See Request::MostRetries.
RequestOption WithRetriesAtMost(int retries);

}  // namespace kite
