// Keys and values of any bytes: the form encoding writes only safe
// characters and reads back as the same pairs; any query text is read
// without harm, any address that is accepted is written in a form that
// reads back the same, and any Retry-After a server sends gives a wait
// within its bound. Hiding the secrets of any text is done once for all:
// hiding them again changes nothing.
#include "fuzz/fuzz_input.h"
#include "kite/retry.h"
#include "kite/url.h"
#include "kite/value.h"
#include "utils/redact.h"

using namespace tunegrab;

namespace {

// NUL bytes split the input into keys and values, in turns.
kite::Pairs PairsOf(std::string_view text) {
    kite::Pairs pairs;
    std::string key;
    bool reading_key = true;
    for (;;) {
        const auto end = text.find('\0');
        const std::string_view piece = text.substr(0, end);
        if (reading_key) {
            key = piece;
        } else {
            pairs[key].emplace_back(piece);
        }
        reading_key = !reading_key;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return pairs;
}

bool IsFormCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_.~+%=&").find(c) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    (void)kite::ParseQuery(text);

    const kite::Pairs pairs = PairsOf(text);
    const std::string form = kite::EncodeForm(pairs);
    for (const char c : form) FUZZ_CHECK(IsFormCharacter(c));
    FUZZ_CHECK(kite::ParseQuery(form) == pairs);

    if (auto url = kite::Url::Parse(text)) {
        // What is sent reads back as the same address.
        const std::string written = url->String();
        const auto reread = kite::Url::Parse(written);
        FUZZ_CHECK(reread && reread->String() == written);
        FUZZ_CHECK(url->SetRawQuery(form).has_value());
        FUZZ_CHECK(url->RawQuery() == form);
        (void)url->Resolve(text);
    }

    const std::string redacted = utils::Redacted(text);
    FUZZ_CHECK(utils::Redacted(redacted) == redacted);
    FUZZ_CHECK(utils::Redacted(form) == utils::Redacted(utils::Redacted(form)));

    kite::Headers header;
    header.Set("Retry-After", std::string(text));
    kite::RetryPolicy policy;
    std::mt19937_64 random(1);
    const auto wait = kite::RetryDelay(policy, 1, &header, random);
    FUZZ_CHECK(wait.count() >= 0 && wait <= policy.longest_wait + policy.base_delay);
    return 0;
}
