// Any text as a Set-Cookie line, as a cookies.txt file and as a pasted
// Cookie header: each parser keeps what it can or names what it cannot, and
// what it keeps survives the trip through the configuration file unchanged.
#include "conf/cookie_record.h"
#include "fuzz/fuzz_input.h"
#include "kite/cookie.h"
#include "kite/cookie_file.h"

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
    }
    if (const auto pairs = kite::ParseCookieHeader(text, "MUSIC_U")) {
        for (const kite::Cookie& cookie : *pairs) {
            FUZZ_CHECK(!cookie.Name.empty());
            FUZZ_CHECK(cookie.Name.find(';') == std::string::npos);
        }
    }
    return 0;
}
