// Any Set-Cookie line: the parser keeps what it can, and what it keeps
// survives the trip through the configuration file unchanged.
#include "fuzz/fuzz_input.h"
#include "kite/cookie.h"
#include "utils/json_record.h"

using namespace tunegrab;

namespace {

std::string Stored(const kite::Cookie& cookie) {
    auto encoded = utils::EncodeJson(cookie);
    FUZZ_CHECK(encoded.has_value());
    return utils::WriteJson(*encoded, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto cookie = kite::ParseSetCookie(fuzz::Text(data, size));
    if (!cookie) return 0;
    FUZZ_CHECK(!cookie->Name.empty());
    const std::string stored = Stored(*cookie);
    kite::Cookie loaded;
    FUZZ_CHECK(utils::DecodeJson(stored, loaded).has_value());
    FUZZ_CHECK(Stored(loaded) == stored);
    return 0;
}
