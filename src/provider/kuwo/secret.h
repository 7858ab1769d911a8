// The Secret header that Kuwo's web catalogue asks for next to its cookie:
// the cookie's value enciphered with a stream seeded from the cookie's name,
// as the web player computes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/error.h"

namespace tunegrab::provider::kuwo {

// The Secret of the cookie `value` under the cookie name `key`, with the
// random part `salt` (0 to 99,999,999; the player picks it at random), as 2
// hex digits per character of the value and 8 for the salt. The seed is
// folded in double arithmetic, as the player's script does, so that the
// header matches the player's for the same salt. A key whose digits give a
// multiplier below 2 has no Secret.
Result<std::string> KuwoSecret(std::string_view key, std::string_view value, std::uint32_t salt);

}  // namespace tunegrab::provider::kuwo
