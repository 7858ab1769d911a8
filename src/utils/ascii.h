// ASCII-only text helpers for protocol names (hosts, header and cookie
// names), whose letter case never depends on a locale.
#pragma once

#include <string>
#include <string_view>

namespace tunegrab::utils {

// Whether every byte is ASCII.
bool IsAscii(std::string_view text);

std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
// Equal when ASCII letters are compared without their case.
bool EqualFoldAscii(std::string_view a, std::string_view b);

// Whether the host is the domain or one of its sub-domains, as cookies and
// proxy exceptions match: "a.example.com" is in "example.com", but
// "badexample.com" is not. Both are compared without ASCII case; a leading
// dot of the domain is ignored.
bool InDomain(std::string_view host, std::string_view domain);

}  // namespace tunegrab::utils
