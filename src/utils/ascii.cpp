/*
 * Compares and converts text byte by byte, changing only the letters A to Z, so that bytes of
 * other characters pass through untouched.
 */
#include "utils/ascii.h"

#include <algorithm>

namespace tunegrab::utils {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool IsAscii(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative.
    return std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), Lower);
    return lower;
}

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), Upper);
    return upper;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
    // Texts of different length are never equal.
    return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

bool InDomain(std::string_view host, std::string_view domain) {
    if (domain.starts_with('.')) domain.remove_prefix(1);
    // Ensures that the subtraction below cannot wrap around. A domain of "." is empty by now and
    // matches nothing.
    if (domain.empty() || host.size() < domain.size()) return false;
    const std::string_view tail = host.substr(host.size() - domain.size());
    if (!EqualFoldAscii(tail, domain)) return false;
    // For "badexample.com" the tail matches, but the byte before it is "d", not a dot.
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

}  // namespace tunegrab::utils
