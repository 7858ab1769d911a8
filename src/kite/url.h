// Absolute http and https addresses, parsed into their parts.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "utils/error.h"

namespace kite {

class Url {
public:
    // Parses an absolute http or https address. Spaces and bytes beyond
    // ASCII after the host are percent-encoded; control characters are
    // refused.
    static tunegrab::Result<Url> Parse(std::string_view text);

    Url(const Url& other);
    Url& operator=(const Url& other);
    Url(Url&& other) noexcept;
    Url& operator=(Url&& other) noexcept;
    ~Url();

    std::string String() const;
    std::string Scheme() const;
    // Lower case, without port or IPv6 brackets.
    std::string Hostname() const;
    // The host with its port where the address gives one ("127.0.0.1:8080",
    // "[::1]:80", "music.163.com"), as a user would name the server.
    std::string Authority() const;
    // "/" when the address has no path.
    std::string Path() const;
    // The query without "?"; empty when there is none.
    std::string RawQuery() const;
    tunegrab::Result<> SetRawQuery(std::string_view query);

    // The address that a reference (absolute or relative, as in a Location
    // header) names when read from this address.
    tunegrab::Result<Url> Resolve(std::string_view reference) const;

    CURLU* handle() const { return handle_; }

private:
    explicit Url(CURLU* handle) : handle_(handle) {}
    // Reads the text (absolute, or relative to what the handle holds) into
    // the handle.
    tunegrab::Result<Url> Reread(std::string_view text) &&;
    std::string Part(CURLUPart part) const;

    CURLU* handle_ = nullptr;
    // The whole address as libcurl writes it, kept from each change: asked
    // for several times a request, it costs libcurl a composition each.
    std::string text_;
};

}  // namespace kite
