// Any text as a Set-Cookie line, as a cookies.txt file and as a pasted
// Cookie header: each parser keeps what it can or names what it cannot, and
// what it keeps survives the trip through the configuration file unchanged.
// As a cookies.txt export, every service takes only cookies of its own
// domains, or of one above its web host, never one of a public suffix, and
// its session and listing never fail on them. The domain rules are checked
// against an oracle of the target's own: the Public Suffix List asked
// directly, and RFC 6265's domain match (5.1.3) as it is written there.
#include <libpsl.h>

#include "conf/cookie_record.h"
#include "fuzz/fuzz_input.h"
#include "kite/cookie.h"
#include "kite/cookie_file.h"
#include "provider/service_settings.h"
#include "provider/spec.h"

using namespace tunegrab;

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// RFC 6265, 5.1.3: the strings are identical, or the domain is a suffix of
// the string, the character before it is a dot, and the string is a host
// name, not an IP address.
bool DomainMatches(std::string_view string, std::string_view domain) {
    const std::string s = Lower(string);
    const std::string d = Lower(domain);
    if (s == d) return true;
    const bool ip = !s.empty() && s.find_first_not_of("0123456789.") == std::string::npos;
    return !d.empty() && s.size() > d.size() && s.ends_with(d) && s[s.size() - d.size() - 1] == '.' &&
           !ip;
}

bool IsPublicSuffix(const std::string& domain) {
    static const psl_ctx_t* const list = psl_latest(nullptr);
    return list != nullptr && psl_is_public_suffix2(list, Lower(domain).c_str(), PSL_TYPE_ANY) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    if (const auto cookie = kite::ParseSetCookie(text)) {
        FUZZ_CHECK(!cookie->Name.empty());
        fuzz::CheckStoredRecordReadsBack(*cookie);
    }
    if (const auto lines = kite::ParseCookiesTxt(text)) {
        for (const kite::FileCookie& line : *lines) {
            FUZZ_CHECK(!line.cookie.Name.empty());
            FUZZ_CHECK(!line.host.empty() && !line.host.starts_with('.'));
            fuzz::CheckStoredRecordReadsBack(line.cookie);
        }
        const provider::ServiceSettings settings;
        const auto now = std::chrono::system_clock::from_time_t(1'800'000'000);
        for (const provider::ServiceSpec* service : provider::AllServices()) {
            const provider::kit::SessionCookies& session = service->session->cookies;
            const std::string host = provider::kit::HostOf(service->web_host(settings));
            auto taken = provider::kit::CookiesOf(session, host, *lines);
            for (const kite::Cookie& cookie : taken) {
                const std::string domain =
                    cookie.Domain.substr(cookie.Domain.starts_with('.') ? 1 : 0);
                FUZZ_CHECK(!IsPublicSuffix(cookie.Domain.empty() ? host : domain));
                bool ours = cookie.Domain.empty() || DomainMatches(host, domain);
                for (std::string_view own : session.domains) {
                    ours = ours || DomainMatches(domain, own);
                }
                FUZZ_CHECK(ours);
            }
            (void)provider::kit::SessionFrom(session, std::move(taken), "cookies.txt", host, now);
        }
    }
    // As each service's variable: its cookies, or why they are none.
    for (const provider::ServiceSpec* service : provider::AllServices()) {
        if (const auto pasted = provider::kit::CookiesOfValue(service->session->cookies, text)) {
            for (const kite::Cookie& cookie : *pasted) FUZZ_CHECK(!cookie.Name.empty());
        }
    }
    if (const auto pairs = kite::ParseCookieHeader(text, "MUSIC_U")) {
        for (const kite::Cookie& cookie : *pairs) {
            FUZZ_CHECK(!cookie.Name.empty());
            FUZZ_CHECK(cookie.Name.find(';') == std::string::npos);
        }
    }
    return 0;
}
