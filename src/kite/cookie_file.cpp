/*
 * Reads cookies from two text forms: the tab-separated cookies.txt file and the content of a
 * Cookie request header. ParseCookiesTxt splits the text into lines, has ParseLine check and
 * convert each, and merges repeated cookies; ParseCookieHeader splits at semicolons or takes the
 * whole text as one value. Both are strict: the first bad entry fails the whole input, with an
 * error that names its position where there are several. They share the checks for size and
 * control characters and keep no state between calls.
 */
#include "kite/cookie_file.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <tuple>

#include "utils/ascii.h"

namespace kite {
namespace {

// Begins with "#" like a comment, so a line must be tested for this prefix before it is skipped as
// one.
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";
// 9999-12-31T23:59:59Z: a later expiry is kept as this, the last instant
// that a stored cookie's time can be written as.
constexpr std::int64_t kLatestExpiry = 253'402'300'799;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns a view into the caller's text, valid only as long as that is; text of blanks alone gives
// an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool HasControl(std::string_view text) {
    for (const char c : text) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and
        // pass for a control character. Tab, CR and LF do count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::optional<tunegrab::Error> Oversize(std::string_view name, std::string_view value) {
    // Name and value count together, without the "=": 6 + 4090 bytes is 4096 and passes, one more
    // fails.
    if (name.size() + value.size() <= kLargestCookie) return std::nullopt;
    return tunegrab::Errorf("a cookie of {} bytes, more than the {} one may have",
                            name.size() + value.size(), kLargestCookie);
}

// Nothing for any other word, so that ParseLine can tell a malformed field from FALSE.
std::optional<bool> Flag(std::string_view text) {
    if (tunegrab::utils::EqualFoldAscii(text, "TRUE")) return true;
    if (tunegrab::utils::EqualFoldAscii(text, "FALSE")) return false;
    return std::nullopt;
}

// The fields in order are domain, subdomain flag, path, secure flag, expiry, name and value. All
// checks come before the fields are copied into the record, and the views point into the line
// until then.
tunegrab::Result<FileCookie> ParseLine(std::string_view line) {
    FileCookie parsed;
    if (line.starts_with(kHttpOnlyPrefix)) {
        parsed.cookie.HttpOnly = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    }
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        // Empty fields are kept, so two tabs in a row do not shift the later ones. Without a
        // further tab, npos as the count takes the rest of the line.
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    // Some writers leave the tab of an empty value out.
    if (fields.size() == 6) fields.emplace_back();
    // A tab inside a value lands here as well, since it makes an eighth field.
    if (fields.size() != 7) {
        return std::unexpected(tunegrab::Error("expected 7 tab-separated fields, found " +
                                               std::to_string(fields.size())));
    }
    std::string_view host = fields[0];
    // The dot carries no meaning of its own: ".example.com" and "example.com" give the same host,
    // and the second field decides about subdomains.
    if (host.starts_with('.')) host.remove_prefix(1);
    if (host.empty()) return std::unexpected(tunegrab::Error("no domain"));
    // One dot opens a domain that covers its subdomains; a second is no domain.
    if (host.starts_with('.')) return std::unexpected(tunegrab::Error("a malformed domain"));
    const auto subdomains = Flag(fields[1]);
    const auto secure = Flag(fields[3]);
    if (!subdomains || !secure) {
        return std::unexpected(
            tunegrab::Error("the second and fourth fields must be TRUE or FALSE"));
    }
    std::int64_t expiry = 0;
    const std::string_view expiry_text = fields[4];
    const auto [end, failure] =
        std::from_chars(expiry_text.data(), expiry_text.data() + expiry_text.size(), expiry);
    // The end check refuses trailing text such as "12x", and the error code covers an empty field
    // and a number too large for 64 bits. from_chars skips no blanks and takes no "+".
    if (failure != std::errc() || end != expiry_text.data() + expiry_text.size() || expiry < 0) {
        return std::unexpected(tunegrab::Error("the expiry is not a number of seconds"));
    }
    if (fields[5].empty()) return std::unexpected(tunegrab::Error("no cookie name"));
    if (auto oversize = Oversize(fields[5], fields[6])) return std::unexpected(*oversize);
    for (const std::string_view field : fields) {
        if (HasControl(field)) return std::unexpected(tunegrab::Error("a control character"));
    }
    // RequestCookieText would drop the ";" and put quotes around a value with a blank, so the
    // server would get something other than the file holds.
    if (fields[6].find_first_of("; ") != std::string_view::npos) {
        return std::unexpected(tunegrab::Error(
            "a value with a \";\" or a blank, which no Cookie header can carry as it is"));
    }
    // Lower case makes "Example.com" and "example.com" one key when ParseCookiesTxt looks for
    // repeats.
    parsed.host = tunegrab::utils::AsciiLower(host);
    parsed.include_subdomains = *subdomains;
    parsed.cookie.Path = std::string(fields[2]);
    parsed.cookie.Secure = *secure;
    // An expiry of 0 leaves the zero instant, which stands for no Expires at all. A time already
    // past is kept as it is; nothing here compares with the clock.
    if (expiry > 0) parsed.cookie.Expires.unix_seconds = std::min(expiry, kLatestExpiry);
    parsed.cookie.Name = std::string(fields[5]);
    parsed.cookie.Value = std::string(fields[6]);
    return parsed;
}

}  // namespace

tunegrab::Result<std::vector<FileCookie>> ParseCookiesTxt(std::string_view text) {
    std::vector<FileCookie> cookies;
    // Where each cookie's domain, name and path stand in `cookies`.
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> places;
    std::size_t number = 0;
    // The bound includes text.size() so that the piece after the last line break is read too, and
    // size + 1 ends the loop. "a\n" thus gives "a" and an empty line, which is skipped.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        // Counted before blank lines and comments are skipped, so the number in an error matches
        // the line in the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (Trim(line).empty() || (line.starts_with('#') && !line.starts_with(kHttpOnlyPrefix))) {
            continue;
        }
        auto parsed = ParseLine(line);
        if (!parsed) {
            return std::unexpected(
                tunegrab::Wrap(parsed.error(), "line {}: {}", number, parsed.error()));
        }
        parsed->line = number;
        // The map stores the index the new cookie is about to get; an index stays right when the
        // vector grows and moves its elements. For a repeat the later line wins but keeps the
        // earlier one's place: lines A=1, B=2, A=3 with equal host and path give A=3, B=2.
        auto [same, first] = places.try_emplace(
            {parsed->host, parsed->cookie.Name, parsed->cookie.Path}, cookies.size());
        if (first) {
            cookies.push_back(std::move(*parsed));
        } else {
            cookies[same->second] = std::move(*parsed);
        }
    }
    return cookies;
}

// Takes "a=1; b=2", with or without the header's name in front, or one bare value, which is stored
// under `bare_name`.
tunegrab::Result<std::vector<Cookie>> ParseCookieHeader(std::string_view text,
                                                        std::string_view bare_name) {
    text = Trim(text);
    if (text.starts_with("Cookie:")) text = Trim(text.substr(7));
    std::vector<Cookie> cookies;
    if (text.find('=') == std::string_view::npos) {
        // A semicolon without any "=" means a list without names, so it is refused rather than
        // taken as one value.
        if (text.empty() || HasControl(text) || text.find(';') != std::string_view::npos) {
            return std::unexpected(tunegrab::Error("neither name=value pairs nor one value"));
        }
        if (auto oversize = Oversize(bare_name, text)) return std::unexpected(*oversize);
        Cookie cookie;
        cookie.Name = std::string(bare_name);
        cookie.Value = std::string(text);
        cookies.push_back(std::move(cookie));
        return cookies;
    }
    std::size_t number = 0;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = text.find(';', start);
        const std::string_view pair = Trim(text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        // Empty pieces count too: in "a=1; ; b" the error names pair 3.
        ++number;
        if (pair.empty()) continue;  // "a=1; ; b=2" and a trailing ";"
        // Only the first "=" separates, so "t=a=b" is the name "t" with the value "a=b".
        const std::size_t equals = pair.find('=');
        const std::string_view name =
            equals == std::string_view::npos ? "" : Trim(pair.substr(0, equals));
        // A piece without "=" was given an empty name above, so "b" and "=b" both stop here. Past
        // this point `equals` is a real position, which the substr below relies on.
        if (name.empty() || HasControl(pair)) {
            return std::unexpected(tunegrab::Errorf(
                "pair {}: {}", number, name.empty() ? "no name=value" : "a control character"));
        }
        const std::string_view value = Trim(pair.substr(equals + 1));
        // The value is already trimmed, so only blanks inside it are found. An empty value, as in
        // "a=", is accepted.
        if (value.find_first_of(" \t") != std::string_view::npos) {
            return std::unexpected(tunegrab::Errorf(
                "pair {}: a value with a blank, which no Cookie header can carry as it is", number));
        }
        if (auto oversize = Oversize(name, value)) {
            return std::unexpected(tunegrab::Wrap(*oversize, "pair {}: {}", number, *oversize));
        }
        Cookie cookie;
        cookie.Name = std::string(name);
        cookie.Value = std::string(value);
        // Only name and value are known from a header; domain, path and expiry stay empty.
        // Repeated names are all kept, in order, unlike in ParseCookiesTxt.
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

}  // namespace kite
