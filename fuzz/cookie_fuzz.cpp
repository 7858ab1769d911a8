// Any text as a Set-Cookie line, as a cookies.txt file and as a pasted
// Cookie header: each parser keeps what it can or names what it cannot, and
// what it keeps survives the trip through the configuration file unchanged.
// As a cookies.txt export, every service takes only cookies of its own
// domains, or of one above its web host, and its session and listing never
// fail on them.
#include "conf/cookie_record.h"
#include "fuzz/fuzz_input.h"
#include "kite/cookie.h"
#include "kite/cookie_file.h"
#include "provider/service_settings.h"
#include "provider/spec.h"
#include "utils/ascii.h"

using namespace tunegrab;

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
                const std::string_view domain =
                    std::string_view(cookie.Domain).substr(cookie.Domain.starts_with('.') ? 1 : 0);
                bool ours = cookie.Domain.empty() || utils::InDomain(host, domain);
                for (std::string_view own : session.domains) {
                    ours = ours || utils::InDomain(domain, own);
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
