/*
 * Holds a parsed http or https address in a libcurl URL handle, next to its text as libcurl writes
 * it. Parse and Resolve both go through Reread, which escapes the input, lets libcurl parse it and
 * then checks the scheme. Changes are made on a copy or a fresh object, so a failure leaves the
 * existing address alone. The getters ask the handle anew each time, except String, which gives
 * the stored text.
 */
#include "kite/url.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "utils/ascii.h"

namespace kite {
namespace {

using tunegrab::Error;

bool IsScheme(std::string_view text) {
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return !text.empty() && is_letter(text.front()) && std::ranges::all_of(text, [&](char c) {
        return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// Where the part after the host begins: behind "scheme://host" or "//host"
// at the very start, and otherwise at the start itself. ("://" further on
// belongs to the path or the query, as in "a?next=https://b".)
std::size_t AfterHost(std::string_view text) {
    std::size_t host = std::string_view::npos;
    if (text.starts_with("//")) {
        host = 2;
    } else if (const auto colon = text.find(':'); colon != std::string_view::npos &&
                                                  IsScheme(text.substr(0, colon)) &&
                                                  text.substr(colon + 1).starts_with("//")) {
        host = colon + 3;
    }
    // A relative reference has no host to spare, so all of it gets encoded.
    if (host == std::string_view::npos) return 0;
    // With no path, query or fragment the search gives npos, which min turns into the end of the
    // text.
    return std::min(text.find_first_of("/?#", host), text.size());
}

// Percent-encodes what may not stand in a request target as is: spaces and
// bytes beyond ASCII after the scheme and host. Control characters make the
// address invalid.
tunegrab::Result<std::string> Prepare(std::string_view text) {
    if (std::ranges::any_of(text, [](char c) {
            // Where char is signed, bytes from 0x80 up are negative and would pass for control
            // characters without the cast.
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        })) {
        return std::unexpected(
            Error(fmt::format("parse \"{}\": invalid control character in URL", text)));
    }
    const std::size_t target = AfterHost(text);
    std::string out(text.substr(0, target));
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text.substr(target)) {
        const auto byte = static_cast<unsigned char>(c);
        // A UTF-8 "é", bytes C3 A9, becomes "%C3%A9". A "%" passes through as is, so escapes
        // already there are not encoded twice.
        if (byte == ' ' || byte >= 0x80) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

tunegrab::Result<Url> Url::Parse(std::string_view text) {
    Url url(curl_url());
    if (url.handle_ == nullptr) return std::unexpected(Error("out of memory"));
    return std::move(url).Reread(text);
}

tunegrab::Result<Url> Url::Resolve(std::string_view reference) const {
    // The copy's handle holds this address, which libcurl takes as the base when it is then given
    // a relative reference.
    Url resolved(*this);
    return std::move(resolved).Reread(reference);
}

tunegrab::Result<Url> Url::Reread(std::string_view text) && {
    auto prepared = Prepare(text);
    if (!prepared) return std::unexpected(prepared.error());
    if (const CURLUcode code = curl_url_set(handle_, CURLUPART_URL, prepared->c_str(), 0);
        code != CURLUE_OK) {
        return std::unexpected(
            Error(fmt::format("parse \"{}\": {}", text, curl_url_strerror(code))));
    }
    // Checked only after libcurl has parsed, since a relative reference takes its scheme from the
    // base.
    if (const std::string scheme = Scheme(); scheme != "http" && scheme != "https") {
        return std::unexpected(
            Error(fmt::format("parse \"{}\": unsupported protocol scheme \"{}\"", text, scheme)));
    }
    text_ = Part(CURLUPART_URL);
    return std::move(*this);
}

Url::Url(const Url& other)
    : handle_(other.handle_ ? curl_url_dup(other.handle_) : nullptr), text_(other.text_) {}

Url& Url::operator=(const Url& other) {
    if (this != &other) {
        Url copy(other);
        // The old handle moves into the copy, whose destructor frees it.
        std::swap(handle_, copy.handle_);
        std::swap(text_, copy.text_);
    }
    return *this;
}

Url::Url(Url&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), text_(std::move(other.text_)) {}

Url& Url::operator=(Url&& other) noexcept {
    // The other object takes over the old handle and frees it in its turn; moving onto itself
    // changes nothing.
    std::swap(handle_, other.handle_);
    std::swap(text_, other.text_);
    return *this;
}

Url::~Url() {
    if (handle_ != nullptr) curl_url_cleanup(handle_);
}

std::string Url::Part(CURLUPart part) const {
    char* text = nullptr;
    // Without flags libcurl leaves escapes undecoded and reports no port unless the address names
    // one. A part that is absent comes back as an empty string.
    if (curl_url_get(handle_, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

std::string Url::String() const { return text_; }

std::string Url::Scheme() const { return Part(CURLUPART_SCHEME); }

std::string Url::Hostname() const {
    std::string host = Part(CURLUPART_HOST);
    // An IPv6 host comes with its brackets: "[::1]" becomes "::1". Authority keeps them, as the
    // port's colon would otherwise be ambiguous.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return tunegrab::utils::AsciiLower(host);
}

std::string Url::Authority() const {
    const std::string host = tunegrab::utils::AsciiLower(Part(CURLUPART_HOST));
    const std::string port = Part(CURLUPART_PORT);
    return port.empty() ? host : host + ":" + port;
}

std::string Url::Path() const {
    std::string path = Part(CURLUPART_PATH);
    return path.empty() ? "/" : path;
}

std::string Url::RawQuery() const { return Part(CURLUPART_QUERY); }

// The query has to come already escaped, as it does not pass through Prepare; an empty one removes
// the query.
tunegrab::Result<> Url::SetRawQuery(std::string_view query) {
    // Setting the query part alone makes libcurl lower-case its escapes, so
    // the whole address is set anew, on a copy so that a failure leaves this
    // one as it was.
    Url changed(*this);
    if (changed.handle_ == nullptr) return std::unexpected(tunegrab::Error("out of memory"));
    const std::string fragment = Part(CURLUPART_FRAGMENT);
    for (const CURLUPart part : {CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        if (const CURLUcode code = curl_url_set(changed.handle_, part, nullptr, 0);
            code != CURLUE_OK) {
            return std::unexpected(tunegrab::Error(curl_url_strerror(code)));
        }
    }
    std::string address = changed.Part(CURLUPART_URL);
    if (!query.empty()) address.append("?").append(query);
    if (!fragment.empty()) address.append("#").append(fragment);
    if (const CURLUcode code = curl_url_set(changed.handle_, CURLUPART_URL, address.c_str(), 0);
        code != CURLUE_OK) {
        return std::unexpected(tunegrab::Error(
            fmt::format("set query of \"{}\": {}", String(), curl_url_strerror(code))));
    }
    // Nothing can fail from here on, so the new handle is taken over; the old one is freed with
    // the copy.
    std::swap(handle_, changed.handle_);
    text_ = Part(CURLUPART_URL);
    return {};
}

}  // namespace kite
