// The signature that QQ Music's signed endpoint (musics.fcg) asks of every
// request body.
#pragma once

#include <string>
#include <string_view>

namespace tunegrab::provider::qq {

// The "zzc" signature of the body: made from its SHA-1 digest, so it must be
// computed over exactly the bytes that are sent.
std::string ZzcSign(std::string_view body);

}  // namespace tunegrab::provider::qq
