/*
 * Decides which cookies an answer may store and which stored ones a request gets back. SetCookies
 * sends each cookie through CookieDomain, which settles its domain and host-only flag, then files
 * it in a map; Cookies walks that map, dropping expired entries and filtering the rest by domain,
 * path and scheme. Both work under one mutex, and EvictOldest takes no lock itself, so it must be
 * called with that mutex held. The counts in per_domain_ must move with the entries: an insertion
 * raises one, an erasure lowers one, a replacement leaves them alone.
 */
#include "kite/cookie_jar.h"

#include <arpa/inet.h>
#include <libpsl.h>

#include <algorithm>
#include <optional>

#include "utils/ascii.h"

namespace kite {
namespace {

bool IsIpAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool HasDotSuffix(std::string_view text, std::string_view suffix) {
    // The dot keeps "notexample.com" from matching "example.com". For "a.example.com" the index is
    // 13 - 11 - 1 = 1, its first dot; the strict size test keeps that index from wrapping below
    // zero.
    return text.size() > suffix.size() && text.ends_with(suffix) &&
           text[text.size() - suffix.size() - 1] == '.';
}

// The host as cookies see it: lower case, without a trailing dot.
std::string CanonicalHost(const Url& url) {
    std::string host = url.Hostname();
    if (host.ends_with('.')) host.pop_back();
    return host;
}

// The directory of the request path, the path a cookie gets without a Path.
std::string DefaultPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return "/";
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a", while "/a", whose only slash is at 0, gives "/" instead of an empty path.
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool PathMatches(const std::string& request_path, const std::string& cookie_path) {
    if (request_path == cookie_path) return true;
    if (!request_path.starts_with(cookie_path)) return false;
    // A bare prefix is not enough: "/foo" must not match "/foobar", only "/foo/bar". The request
    // path is longer than the cookie's here, so the index is in range, and stored paths start with
    // "/", so back() has a character to read.
    return cookie_path.back() == '/' || request_path[cookie_path.size()] == '/';
}

// The domain the cookie belongs to and whether only the host itself may
// have it; nothing when the host may not set a cookie for that domain.
std::optional<std::pair<std::string, bool>> CookieDomain(const std::string& host,
                                                         std::string domain) {
    if (domain.empty()) return std::pair{host, true};
    // An IP address has no parent domains, so the suffix rules below do not apply to it and only
    // its exact text is accepted.
    if (IsIpAddress(host)) {
        if (host != domain) return std::nullopt;
        return std::pair{host, true};
    }
    if (domain.front() == '.') domain.erase(0, 1);
    // Just one leading dot was dropped, so "..example.com" is refused here, as are "." and
    // "example.com.".
    if (domain.empty() || domain.front() == '.' || domain.back() == '.') return std::nullopt;
    if (!tunegrab::utils::IsAscii(domain)) return std::nullopt;
    domain = tunegrab::utils::AsciiLower(domain);
    // This has to come before the suffix test below, which alone would let "a.co.uk" set a cookie
    // for all of "co.uk".
    if (IsPublicSuffix(domain)) {
        // A host that is itself a public suffix may keep cookies for itself.
        if (host == domain) return std::pair{host, true};
        return std::nullopt;
    }
    if (host != domain && !HasDotSuffix(host, domain)) return std::nullopt;
    return std::pair{domain, false};
}

constexpr std::size_t kMostPerDomain = 180;
constexpr std::size_t kMostInAll = 3000;

}  // namespace

// The list is loaded on the first call and kept for the life of the process, so later changes to
// the system's list go unseen.
bool IsPublicSuffix(const std::string& domain) {
    // The newest list on the system, or the one built into the library.
    static const psl_ctx_t* const list = psl_latest(nullptr);
    if (list == nullptr) {
        // Without any list, treat the last label as the suffix, which at least
        // keeps cookies off top-level domains.
        return domain.find('.') == std::string::npos;
    }
    return psl_is_public_suffix2(list, domain.c_str(), PSL_TYPE_ANY) != 0;
}

void CookieJar::SetCookies(const Url& url, const std::vector<Cookie>& cookies) {
    const std::string host = CanonicalHost(url);
    const std::string default_path = DefaultPath(url.Path());
    const auto now = tunegrab::utils::Timestamp::FromTimePoint(Clock::now());

    std::lock_guard lock(mu_);
    for (const Cookie& cookie : cookies) {
        // The limit counts name and value together, without the attributes. A cookie skipped here
        // or for its domain does not stop the others.
        if (cookie.Name.size() + cookie.Value.size() > kLargestCookie) continue;
        const auto domain = CookieDomain(host, cookie.Domain);
        if (!domain) continue;
        Entry entry;
        entry.name = cookie.Name;
        entry.value = cookie.Value;
        entry.domain = domain->first;
        entry.host_only = domain->second;
        entry.path = cookie.Path.empty() || cookie.Path[0] != '/' ? default_path : cookie.Path;
        entry.secure = cookie.Secure;

        bool remove = false;
        // A negative MaxAge deletes, and a positive one wins over Expires. Zero leaves the
        // decision to Expires, and with neither given the entry never expires.
        if (cookie.MaxAge < 0) {
            remove = true;
        } else if (cookie.MaxAge > 0) {
            entry.expires = now;
            entry.expires->unix_seconds += std::min(cookie.MaxAge, kLongestMaxAge);
        } else if (!cookie.Expires.IsZero()) {
            // A cookie that expires exactly now already counts as expired, the same boundary that
            // Cookies uses.
            remove = !now.Before(cookie.Expires);
            entry.expires = cookie.Expires;
        }

        const std::string id = entry.domain + ";" + entry.path + ";" + entry.name;
        const auto old = entries_.find(id);
        if (remove) {
            if (old != entries_.end()) {
                --per_domain_[old->second.domain];
                entries_.erase(old);
            }
            continue;
        }
        if (old != entries_.end()) {
            // Keeping the old number means that an updated cookie holds its place in the sending
            // order and gets no younger for eviction.
            entry.sequence = old->second.sequence;
            old->second = std::move(entry);
            continue;
        }
        entry.sequence = next_sequence_++;
        // Copied because the move in the next statement takes entry.domain away, and the count
        // still needs it.
        const std::string cookie_domain = entry.domain;
        entries_.emplace(id, std::move(entry));
        // Eviction follows insertion, so a 181st cookie brings the domain back to 180. The new one
        // has the highest sequence and is never the one chosen.
        if (++per_domain_[cookie_domain] > kMostPerDomain) EvictOldest(cookie_domain);
        if (entries_.size() > kMostInAll) EvictOldest("");
    }
}

void CookieJar::EvictOldest(const std::string& domain) {
    auto oldest = entries_.end();
    // The domain's entries are together: their ids start with "domain;".
    auto it = domain.empty() ? entries_.begin() : entries_.lower_bound(domain + ";");
    for (; it != entries_.end(); ++it) {
        if (!domain.empty() && it->second.domain != domain) break;
        if (oldest == entries_.end() || it->second.sequence < oldest->second.sequence) oldest = it;
    }
    if (oldest == entries_.end()) return;
    --per_domain_[oldest->second.domain];
    entries_.erase(oldest);
}

std::vector<Cookie> CookieJar::Cookies(const Url& url) {
    const std::string host = CanonicalHost(url);
    const bool https = url.Scheme() == "https";
    const std::string path = url.Path();
    const auto now = tunegrab::utils::Timestamp::FromTimePoint(Clock::now());

    // These pointers survive the erasures in the loop, since erasing from a std::map leaves its
    // other elements in place. They are valid only while the lock is held, so the values are
    // copied out before returning.
    std::vector<const Entry*> matching;
    std::lock_guard lock(mu_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        const Entry& entry = it->second;
        if (entry.expires && !now.Before(*entry.expires)) {
            // The count is lowered first, because the reference to the entry dangles once it is
            // erased.
            --per_domain_[entry.domain];
            it = entries_.erase(it);
            continue;
        }
        const bool domain_matches =
            entry.domain == host || (!entry.host_only && HasDotSuffix(host, entry.domain));
        if (domain_matches && PathMatches(path, entry.path) && (https || !entry.secure)) {
            matching.push_back(&entry);
        }
        ++it;
    }
    std::ranges::sort(matching, [](const Entry* a, const Entry* b) {
        if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
        return a->sequence < b->sequence;
    });
    std::vector<Cookie> cookies;
    for (const Entry* entry : matching) {
        Cookie cookie;
        cookie.Name = entry->name;
        cookie.Value = entry->value;
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

}  // namespace kite
