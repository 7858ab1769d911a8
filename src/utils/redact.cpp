#include "utils/redact.h"

#include <algorithm>
#include <array>

#include "utils/ascii.h"

namespace tunegrab::utils {
namespace {

// The services' secrets by name. Anything named "...token" or "refresh_..."
// is one too (see IsSecretName).
constexpr std::array<std::string_view, 23> kSecretNames = {
    // QQ Music's session key, as a cookie, a call's parameter and a login answer
    "authst",
    "qqmusic_key",
    "musickey",
    "qm_keyst",
    "refresh_key",
    // the QQ and WeChat logins' keys
    "skey",
    "p_skey",
    "lskey",
    "p_lskey",
    "wxskey",
    "openkey",
    // NetEase's session and its request guard
    "music_u",
    "music_a",
    "music_r_u",
    "__csrf",
    // Kugou's session and the device values it is bound to; QQ Music's device id
    "kugoo",
    "kugoopwd",
    "kg_mid",
    "kg_dfid",
    "dfid",
    "dev",
    "mac",
    "guid",
};

// Secrets whose value is itself a list of pairs ("KuGoo=KugooID=1&t=…"):
// it runs to the end of the cookie, not to the next "&".
constexpr std::array<std::string_view, 1> kPairListSecrets = {"kugoo"};

bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsEscapeAt(std::string_view text, std::size_t at) {
    return at + 3 <= text.size() && text[at] == '%' && IsHex(text[at + 1]) && IsHex(text[at + 2]);
}

// Whether the name, in lower case, is a secret's.
bool IsSecretLowerName(std::string_view lower) {
    return lower.ends_with("token") || lower.starts_with("refresh_") ||
           std::ranges::find(kSecretNames, lower) != kSecretNames.end();
}

// The length of the percent-escape of one of `bytes` at `at` ("%22" for
// '"'), or 0.
std::size_t EscapeOf(std::string_view text, std::size_t at, std::string_view bytes) {
    if (!IsEscapeAt(text, at)) return 0;
    const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    const char byte = static_cast<char>(digit(text[at + 1]) * 16 + digit(text[at + 2]));
    return bytes.find(byte) == std::string_view::npos ? 0 : 3;
}

// The length of one of `bytes` at `at`, as itself, percent-escaped, or (for
// a quote) escaped by a backslash as in a JSON text inside another; 0 where
// none stands there.
std::size_t PunctuationAt(std::string_view text, std::size_t at, std::string_view bytes) {
    if (at >= text.size()) return 0;
    if (bytes.find(text[at]) != std::string_view::npos) return 1;
    if (text[at] == '\\' && at + 1 < text.size() && bytes.find('"') != std::string_view::npos &&
        text[at + 1] == '"') {
        return 2;
    }
    return EscapeOf(text, at, bytes);
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '+')) ++at;
    return at;
}

// Where a secret's value ends: at what closes a quoted value, a pair, a
// member or a line, escaped or not; for a list of pairs, at what closes the
// cookie or the text.
std::size_t ValueEnd(std::string_view text, std::size_t at, bool pair_list) {
    const std::string_view kEnds = pair_list ? "\";\\<> \t\r\n" : "\"'&;,}])\\<> \t\r\n";
    while (at < text.size() && kEnds.find(text[at]) == std::string_view::npos &&
           EscapeOf(text, at, kEnds) == 0) {
        ++at;
    }
    return at;
}

}  // namespace

bool IsSecretName(std::string_view name) { return IsSecretLowerName(AsciiLower(name)); }

std::string Redacted(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (IsEscapeAt(text, at)) {
            at += 3;  // an escaped byte stands between names, as a quote does
            continue;
        }
        if (!IsNameByte(text[at])) {
            ++at;
            continue;
        }
        const std::size_t name_start = at;
        while (at < text.size() && IsNameByte(text[at])) ++at;
        const std::string name = AsciiLower(text.substr(name_start, at - name_start));
        if (!IsSecretLowerName(name)) continue;
        // A quoted name is a JSON member, whose value follows a colon; a bare
        // one is a pair's, after an equals sign.
        std::size_t next = at;
        const bool quoted =
            name_start > 0 && (text[name_start - 1] == '"' ||
                               (name_start >= 3 && EscapeOf(text, name_start - 3, "\"") == 3));
        if (quoted) next += PunctuationAt(text, next, "\"");
        next = SkipBlanks(text, next);
        std::size_t separator = PunctuationAt(text, next, "=");
        if (separator == 0 && quoted) separator = PunctuationAt(text, next, ":");
        if (separator == 0) continue;
        next = SkipBlanks(text, next + separator);
        next += PunctuationAt(text, next, "\"");
        // An object or a list is no secret's value; its members are looked at.
        if (next < text.size() && (text[next] == '{' || text[next] == '[')) continue;
        const std::size_t end = ValueEnd(
            text, next, std::ranges::find(kPairListSecrets, name) != kPairListSecrets.end());
        if (end == next) continue;
        out.append(text.substr(copied, next - copied));
        out += "…";
        copied = end;
        at = end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace tunegrab::utils
