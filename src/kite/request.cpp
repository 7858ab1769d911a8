/*
 * Each function here packs its arguments into a closure that changes a Request when it is run
 * later. The closures leave their captures as they are, so one option can be run on several
 * requests. Where two options set the same field the one run last decides, while cookies are added
 * to those already there. WithParams passes on a failure to set the query; the others report
 * success.
 */
#include "kite/request.h"

namespace kite {

RequestOption WithHeaders(Value headers) {
    return [headers = std::move(headers)](Request& request) -> tunegrab::Result<> {
        for (const auto& [name, value] : headers.Entries()) request.Header.Set(name, value);
        return {};
    };
}

RequestOption WithParams(Value params) {
    return [params = std::move(params)](Request& request) -> tunegrab::Result<> {
        // Assigning a one-value list drops all earlier values of that key: a=1&a=2 with a set to 3
        // leaves a=3, and keys not named in params stay.
        Pairs query = ParseQuery(request.URL.RawQuery());
        for (const auto& [key, value] : params.Entries()) query[key] = {value};
        return request.URL.SetRawQuery(EncodeForm(query));
    };
}

RequestOption WithForm(Value form) {
    return [form = std::move(form)](Request& request) -> tunegrab::Result<> {
        request.Body = form.String();
        request.Header.Set("Content-Type", "application/x-www-form-urlencoded");
        return {};
    };
}

RequestOption WithBody(std::string body, std::string content_type) {
    return [body = std::move(body),
            content_type = std::move(content_type)](Request& request) -> tunegrab::Result<> {
        // Copied rather than moved, so that the closure still holds the body if it is run again.
        request.Body = body;
        request.Header.Set("Content-Type", content_type);
        return {};
    };
}

RequestOption WithCookies(std::vector<Cookie> cookies) {
    return [cookies = std::move(cookies)](Request& request) -> tunegrab::Result<> {
        // Starts from the header already set: a=1 there and cookies b and c of values 2 and 3 give
        // "a=1; b=2; c=3". With no header and no cookies, none is set.
        std::string header = request.Header.Get("Cookie");
        for (const Cookie& cookie : cookies) {
            if (!header.empty()) header += "; ";
            header += RequestCookieText(cookie.Name, cookie.Value);
        }
        if (!header.empty()) request.Header.Set("Cookie", std::move(header));
        return {};
    };
}

RequestOption WithStallLimit(std::chrono::seconds limit) {
    return [limit](Request& request) -> tunegrab::Result<> {
        request.StallLimit = limit;
        return {};
    };
}

RequestOption WithoutRetries() {
    return [](Request& request) -> tunegrab::Result<> {
        request.MayRetry = false;
        return {};
    };
}

RequestOption WithDeadline(std::chrono::milliseconds within) {
    // The clock is read when the option is made, not when it is run: with 5000 ms given and the
    // option run 2 s later, 3 s are left.
    const auto deadline = std::chrono::steady_clock::now() + within;
    return [deadline](Request& request) -> tunegrab::Result<> {
        request.Deadline = deadline;
        return {};
    };
}

RequestOption WithRetriesAtMost(int retries) {
    return [retries](Request& request) -> tunegrab::Result<> {
        request.MostRetries = retries;
        return {};
    };
}

RequestOption WithoutRedirects() {
    return [](Request& request) -> tunegrab::Result<> {
        request.FollowRedirects = false;
        return {};
    };
}

}  // namespace kite
