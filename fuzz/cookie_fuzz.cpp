// Any Set-Cookie line: the parser keeps what it can, and what it keeps
// survives the trip through the configuration file unchanged.
#include "fuzz/fuzz_input.h"
#include "conf/cookie_record.h"
#include "kite/cookie.h"

using namespace tunegrab;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto cookie = kite::ParseSetCookie(fuzz::Text(data, size));
    if (!cookie) return 0;
    FUZZ_CHECK(!cookie->Name.empty());
    fuzz::CheckStoredRecordReadsBack(*cookie);
    return 0;
}
