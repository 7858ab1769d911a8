// Session secrets kept out of every text a user sees or keeps: a request's
// address and its parameters, a cookie header or an answer's excerpt may
// carry a session key, and such a text ends up in log lines, error
// messages, tunegrab.log and the -check table, all of which users paste
// into reports.
#pragma once

#include <string>
#include <string_view>

namespace tunegrab::utils {

// Whether a parameter or cookie of this name carries a session secret
// (ASCII case ignored): the services' session keys and tokens, refresh
// values, and the device values a session is bound to.
bool IsSecretName(std::string_view name);

// The text with the value of every secret shown as "…": wherever a secret
// name stands as a key, as a query or form pair ("authst=…"), a cookie
// ("MUSIC_U=…"), or a JSON member ("\"authst\":\"…\""), percent-encoded or
// not. Everything else is kept as it was.
std::string Redacted(std::string_view text);

}  // namespace tunegrab::utils
