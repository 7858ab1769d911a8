/*
 * Turns Set-Cookie lines into Cookie records, settles their expiry against a given instant and
 * writes the name=value text of a request. ReadSetCookies hands each header line to ParseSetCookie
 * and keeps what parses. A parsed record may hold both MaxAge and Expires; WithAbsoluteExpiry
 * merges them and drops what has run out. The helpers pass views into the caller's text or a
 * lower-cased copy, so a view must not outlive its source, while the Cookie fields are strings of
 * their own.
 */
#include "kite/cookie.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include "utils/ascii.h"

namespace kite {
namespace {

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Lower case, or nothing for text that is not ASCII.
std::optional<std::string> AsciiLower(std::string_view text) {
    if (!tunegrab::utils::IsAscii(text)) return std::nullopt;
    return tunegrab::utils::AsciiLower(text);
}

bool IsCookieValueByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '"' && c != ';' && c != '\\';
}

// The value without its surrounding double quotes (only where quotes are
// allowed), or nothing when it holds a byte a cookie value may not hold.
std::optional<std::string_view> CookieValue(std::string_view raw, bool allow_quotes) {
    // Asking for more than one byte keeps a lone quote from counting as both ends; it then fails
    // the byte check below. Two quotes with nothing between them give an empty value.
    if (allow_quotes && raw.size() > 1 && raw.front() == '"' && raw.back() == '"') {
        raw = raw.substr(1, raw.size() - 2);
    }
    for (const char c : raw) {
        if (!IsCookieValueByte(c)) return std::nullopt;
    }
    return raw;
}

// The length bounds come first: callers ask for at most 4 characters, so the int cannot overflow.
// The end check refuses text that is a number only in part, such as "1x".
std::optional<int> Number(std::string_view text, std::size_t min_digits, std::size_t max_digits) {
    if (text.size() < min_digits || text.size() > max_digits) return std::nullopt;
    int value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads "Mon, 02 Jan 2006 15:04:05 GMT" or "Mon, 02-Jan-2006 15:04:05 GMT".
// A zone name stands for UTC, as it does in practice for cookie dates.
std::optional<tunegrab::utils::Timestamp> ParseCookieDate(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kDays = {"mon", "tue", "wed", "thu",
                                                              "fri", "sat", "sun"};
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    const auto lower = AsciiLower(text);
    if (!lower || lower->size() < 5 || (*lower)[3] != ',' || (*lower)[4] != ' ')
        return std::nullopt;
    // Only the day's name is checked, not whether it fits the date that follows.
    if (std::ranges::find(kDays, std::string_view(*lower).substr(0, 3)) == kDays.end()) {
        return std::nullopt;
    }
    std::string_view rest = std::string_view(*lower).substr(5);

    // day, month and year are separated by blanks or by dashes, alike.
    const char separator = rest.find('-') < rest.find(' ') ? '-' : ' ';
    // Cuts the field before `until` and moves `rest` past it. Without the delimiter it takes all
    // that is left, so the fields after it come out empty and are refused below.
    const auto next = [&rest](char until) {
        const std::size_t end = rest.find(until);
        std::string_view field = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return field;
    };
    // These calls must stay in this order, as each one consumes `rest`: "02-jan-2006 15:04:05 gmt"
    // gives 2, "jan", 2006, 15, 4 and 5, and leaves "gmt" as the zone.
    const auto day = Number(next(separator), 1, 2);
    const auto month_name = next(separator);
    const auto year = Number(next(' '), 4, 4);
    const auto hour = Number(next(':'), 1, 2);
    const auto minute = Number(next(':'), 2, 2);
    const auto second = Number(next(' '), 2, 2);
    const std::string_view zone = rest;
    const auto month = std::ranges::find(kMonths, month_name);
    if (!day || month == kMonths.end() || !year || !hour || !minute || !second || *hour > 23 ||
        *minute > 59 || *second > 59 || zone.size() < 3 || zone.size() > 5 ||
        !std::ranges::all_of(zone, [](char c) { return c >= 'a' && c <= 'z'; })) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{
        std::chrono::year(*year),
        std::chrono::month(static_cast<unsigned>(month - kMonths.begin() + 1)),
        std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses a day the month does not have, such as 31 February.
    if (!date.ok()) return std::nullopt;
    tunegrab::utils::Timestamp stamp;
    // Days since 1970 times 86,400 plus the time of day: 2 January 2006 is day 13,150, so 15:04:05
    // on it gives 1,136,160,000 + 54,245 = 1,136,214,245.
    stamp.unix_seconds = std::chrono::sys_days(date).time_since_epoch().count() * 86'400 +
                         *hour * 3600 + *minute * 60 + *second;
    return stamp;
}

}  // namespace

std::optional<Cookie> ParseSetCookie(std::string_view line) {
    std::vector<std::string_view> parts;
    for (std::string_view rest = Trim(line);;) {
        const std::size_t end = rest.find(';');
        parts.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (parts.size() == 1 && parts[0].empty()) return std::nullopt;

    const std::string_view pair = Trim(parts[0]);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = Trim(pair.substr(0, equals));
    if (!IsToken(name)) return std::nullopt;
    // Only the first "=" splits the pair, so "a=b=c" has the value "b=c". A space right after the
    // "=" stays part of the value.
    const auto value = CookieValue(pair.substr(equals + 1), true);
    if (!value) return std::nullopt;

    Cookie cookie;
    cookie.Name = name;
    cookie.Value = *value;
    cookie.Raw = line;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = Trim(parts[i]);
        if (part.empty()) continue;
        const std::size_t attribute_end = part.find('=');
        const auto attribute = AsciiLower(part.substr(0, attribute_end));
        if (!attribute) continue;
        // An attribute without "=" gets an empty value, which passes, so a plain "Secure" reaches
        // its branch. Quotes are not stripped here: Path="/x" fails on the quote and goes whole
        // into Unparsed, though its name is known.
        const auto raw_value =
            CookieValue(attribute_end == std::string_view::npos ? std::string_view()
                                                                : part.substr(attribute_end + 1),
                        false);
        if (!raw_value) {
            cookie.Unparsed.emplace_back(part);
            continue;
        }
        const std::string_view attribute_value = *raw_value;
        // An unknown or empty mode gives SameSiteDefaultMode, which keeps it apart from
        // SameSiteNotGiven, the value of a cookie without the attribute.
        if (*attribute == "samesite") {
            const auto mode = AsciiLower(attribute_value).value_or("");
            cookie.SameSite = mode == "lax"      ? SameSiteLaxMode
                              : mode == "strict" ? SameSiteStrictMode
                              : mode == "none"   ? SameSiteNoneMode
                                                 : SameSiteDefaultMode;
            continue;
        }
        if (*attribute == "secure") {
            cookie.Secure = true;
            continue;
        }
        if (*attribute == "httponly") {
            cookie.HttpOnly = true;
            continue;
        }
        if (*attribute == "domain") {
            cookie.Domain = attribute_value;
            continue;
        }
        if (*attribute == "path") {
            cookie.Path = attribute_value;
            continue;
        }
        if (*attribute == "max-age") {
            std::int64_t seconds = 0;
            const auto [end, failure] = std::from_chars(
                attribute_value.data(), attribute_value.data() + attribute_value.size(), seconds);
            // Zero and below are stored as -1, because 0 in MaxAge means that none was given.
            // "3600" is kept as 3600 and "0" becomes -1; "007", "10s" and numbers too large for 64
            // bits set nothing and fall through to Unparsed.
            const bool whole = failure == std::errc() && !attribute_value.empty() &&
                               end == attribute_value.data() + attribute_value.size();
            // A leading zero is only allowed in "0" itself.
            if (whole && (seconds == 0 || attribute_value[0] != '0')) {
                cookie.MaxAge = seconds <= 0 ? -1 : seconds;
                continue;
            }
        } else if (*attribute == "expires") {
            cookie.RawExpires = attribute_value;
            if (const auto expires = ParseCookieDate(attribute_value)) {
                cookie.Expires = *expires;
                continue;
            }
            // A date that cannot be read also undoes an earlier Expires of the same line;
            // RawExpires keeps the text either way.
            cookie.Expires = {};
        }
        cookie.Unparsed.emplace_back(part);
    }
    return cookie;
}

std::vector<Cookie> ReadSetCookies(const Headers& headers) {
    std::vector<Cookie> cookies;
    for (const auto& line : headers.Values("Set-Cookie")) {
        if (auto cookie = ParseSetCookie(line)) cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

// Max-Age is looked at first: a negative one drops the cookie whatever its Expires says, a
// positive one overwrites Expires. With `now` at 1000 seconds, a Max-Age of 60 gives 1060.
std::vector<Cookie> WithAbsoluteExpiry(std::vector<Cookie> cookies,
                                       const tunegrab::utils::Timestamp& now) {
    std::vector<Cookie> kept;
    for (Cookie& cookie : cookies) {
        if (cookie.MaxAge < 0) continue;
        if (cookie.MaxAge > 0) {
            cookie.Expires = now;
            cookie.Expires.unix_seconds += std::min(cookie.MaxAge, kLongestMaxAge);
        }
        // A zero Expires means that no end was given, so the cookie stays. One that expires
        // exactly at `now` is already left out.
        if (!cookie.Expires.IsZero() && !now.Before(cookie.Expires)) continue;
        kept.push_back(std::move(cookie));
    }
    return kept;
}

std::string RequestCookieText(std::string_view name, std::string_view value) {
    std::string text;
    for (const char c : name) text += c == '\n' || c == '\r' ? '-' : c;
    text += '=';
    std::string safe;
    for (const char c : value) {
        if (IsCookieValueByte(c)) safe += c;
    }
    // Tests the filtered text, which holds no quotes any more, so the two added here are the only
    // ones in the value: x, y becomes "x, y", while a;b has become ab and stays bare.
    if (safe.find_first_of(" ,") != std::string::npos) {
        text += '"' + safe + '"';
    } else {
        text += safe;
    }
    return text;
}

}  // namespace kite
