/*
 * Turns maps of text into form-encoded strings and reads such strings back. Writing goes from
 * Value::String through EncodeForm, which escapes keys and values one by one; reading splits the
 * raw query first and unescapes each half afterwards, so an escaped "&" or "=" stays data. The
 * functions share no state, and only Value keeps entries between calls.
 */
#include "kite/value.h"

#include <optional>

namespace kite {
namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives nothing for a bad escape, so that an empty result still means an empty text.
std::optional<std::string> UnescapeFormComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // Both digits must lie within the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%4a" gives 4 * 16 + 10 = 74, the letter J.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string EscapeFormComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and index before kHex;
        // unsigned, it gives "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string EncodeForm(const Pairs& pairs) {
    std::string out;
    for (const auto& [key, values] : pairs) {
        const std::string escaped_key = EscapeFormComponent(key);
        for (const auto& value : values) {
            // Every pair writes at least "=", so only the first finds the output empty.
            if (!out.empty()) out += '&';
            out += escaped_key;
            out += '=';
            out += EscapeFormComponent(value);
        }
    }
    return out;
}

Pairs ParseQuery(std::string_view query) {
    Pairs pairs;
    while (!query.empty()) {
        const std::size_t end = query.find_first_of("&;");
        const std::string_view piece = query.substr(0, end);
        query.remove_prefix(end == std::string_view::npos ? query.size() : end + 1);
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        auto key = UnescapeFormComponent(piece.substr(0, equals));
        // A piece without "=" is a key with an empty value.
        auto value = UnescapeFormComponent(
            equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1));
        if (!key || !value) continue;
        pairs[std::move(*key)].push_back(std::move(*value));
    }
    return pairs;
}

// Looks up with find, so a missing key isn't added.
std::string Value::Get(const std::string& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? std::string() : found->second;
}

void Value::Set(std::string key, std::string value) {
    entries_.insert_or_assign(std::move(key), std::move(value));
}

void Value::Del(const std::string& key) { entries_.erase(key); }

std::string Value::String() const {
    Pairs pairs;
    for (const auto& [key, value] : entries_) pairs[key].push_back(value);
    return EncodeForm(pairs);
}

}  // namespace kite
