// An in-memory cookie store after RFC 6265: it keeps what answers set and
// gives each request the cookies that belong to its address. Domains that
// are public suffixes ("com", "co.uk") cannot take cookies. Bounded as
// browsers bound theirs: a cookie of more than 4096 bytes is not kept, and
// past 180 cookies for a domain or 3000 in all the oldest give way.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kite/cookie.h"
#include "kite/url.h"

namespace kite {

class CookieJar {
public:
    using Clock = std::chrono::system_clock;

    CookieJar() = default;
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Stores the cookies that an answer from the address set; deletes those
    // it expired.
    void SetCookies(const Url& url, const std::vector<Cookie>& cookies);
    // The unexpired cookies to send to the address (name and value only),
    // longest path first, then oldest first.
    std::vector<Cookie> Cookies(const Url& url);

private:
    struct Entry {
        std::string name;
        std::string value;
        std::string domain;
        std::string path;
        bool secure = false;
        bool host_only = false;
        std::optional<tunegrab::utils::Timestamp> expires;  // none: kept for the whole run
        std::uint64_t sequence = 0;  // order of first creation; kept when replaced
    };

    // Takes the oldest cookie of the domain (all of them where empty) away.
    void EvictOldest(const std::string& domain);

    std::mutex mu_;
    std::map<std::string, Entry> entries_;  // by domain;path;name
    std::map<std::string, std::size_t> per_domain_;
    std::uint64_t next_sequence_ = 0;
};

// Whether the domain is a public suffix, under which anyone may register.
bool IsPublicSuffix(const std::string& domain);

}  // namespace kite
