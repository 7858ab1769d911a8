/*
 * Decodes UTF-8 one character at a time; validation, repair and trimming step through the text by
 * the size DecodeRune returns. An invalid byte has size 1, so repair and trimming move past it and
 * try again at the very next byte.
 */
#include "utils/utf8.h"

namespace tunegrab::utils {

DecodedRune DecodeRune(std::string_view text, std::size_t at) {
    constexpr DecodedRune kInvalid{kReplacementCharacter, 1, false};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const auto continuation = [&](std::size_t i) {
        // The bounds test comes first, so a character cut off by the end of the text is invalid
        // rather than read past it.
        return at + i < text.size() && (byte(i) & 0xC0) == 0x80;
    };

    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t size;
    char32_t rune;
    // The smallest value that needs this length; C0 AF would decode to 0x2F, below 0x80, and is
    // refused as overlong.
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        size = 2, rune = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3, rune = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4, rune = lead & 0x07, minimum = 0x10000;
    } else {
        return kInvalid;
    }
    for (std::size_t i = 1; i < size; ++i) {
        if (!continuation(i)) return kInvalid;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        rune = (rune << 6) | (byte(i) & 0x3F);
    }
    if (rune < minimum || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return kInvalid;
    return {rune, size, true};
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const DecodedRune decoded = DecodeRune(text, at);
        if (!decoded.valid) return false;
        at += decoded.size;
    }
    return true;
}

std::string ToValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const DecodedRune decoded = DecodeRune(text, at);
        if (decoded.valid) {
            out.append(text.substr(at, decoded.size));
        } else {
            // One replacement per bad byte, so a cut-off E2 82 yields two, and the result can
            // outgrow the reserved size.
            out += "\xEF\xBF\xBD";
        }
        at += decoded.size;
    }
    return out;
}

bool IsWhiteSpace(char32_t rune) {
    switch (rune) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U' ':
        case U'\u0085':
        case U'\u00A0':
        case U'\u1680':
        case U'\u2028':
        case U'\u2029':
        case U'\u202F':
        case U'\u205F':
        case U'\u3000':
            return true;
        default:
            return rune >= U'\u2000' && rune <= U'\u200A';
    }
}

std::string_view TrimWhiteSpace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const DecodedRune decoded = DecodeRune(text, begin);
        // An invalid byte counts as content and ends the trimming.
        if (!decoded.valid || !IsWhiteSpace(decoded.rune)) break;
        begin += decoded.size;
    }
    std::size_t end = begin;  // one past the last character that is not white space
    // Scans forwards because characters vary in length: for "a b " end moves to 1, then 3, and
    // stays there. If all was white space, begin is already at the end and the result is empty.
    for (std::size_t at = begin; at < text.size();) {
        const DecodedRune decoded = DecodeRune(text, at);
        at += decoded.size;
        if (!decoded.valid || !IsWhiteSpace(decoded.rune)) end = at;
    }
    return text.substr(begin, end - begin);
}

}  // namespace tunegrab::utils
