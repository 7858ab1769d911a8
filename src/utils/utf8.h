// UTF-8 decoding for the places that must look at characters, not bytes:
// trimming white space from names and repairing service answers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tunegrab::utils {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct DecodedRune {
    char32_t rune;     // kReplacementCharacter when the bytes are not valid UTF-8
    std::size_t size;  // bytes consumed; 1 for an invalid byte
    bool valid;
};

// Decodes the character that starts at text[at]; at must be inside the text.
// Overlong forms, surrogates and values above U+10FFFF are invalid.
DecodedRune DecodeRune(std::string_view text, std::size_t at);

bool IsValidUtf8(std::string_view text);

// The text with every byte that is not part of a valid character replaced by
// U+FFFD.
std::string ToValidUtf8(std::string_view text);

// Characters with the Unicode White_Space property.
bool IsWhiteSpace(char32_t rune);

// The text without white space (every White_Space character, multi-byte
// ones included) at either end.
std::string_view TrimWhiteSpace(std::string_view text);

}  // namespace tunegrab::utils
