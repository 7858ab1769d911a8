/*
 * Parses JSON within set limits, writes it back as text and converts single values. Parsing ends
 * in ReadJsonValue: ParseJson gives it one text already repaired to valid UTF-8, while
 * ForEachJsonValue repairs a stream as it is read and takes one value after another from it.
 * BoundedBuilder sits between the library's parser and its document builder and stops the parse at
 * the first limit passed. The conversion functions report failures to a JsonDecoder or
 * JsonEncoder, which keeps the first one, so a caller has to ask Outcome before relying on the
 * results.
 */
#include "utils/json_record.h"

#include <istream>
#include <optional>
#include <spanstream>
#include <string>
#include <vector>

#include "utils/utf8.h"
#include "utils/utf8_stream.h"

namespace tunegrab::utils {
namespace {

// Folds A to Z only, whatever the locale: "TrackID" matches "trackid", but the bytes of non-ASCII
// letters must be identical.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Numbers show their value ("number 300"); other kinds show just their type name, which keeps long
// strings and whole objects out of error messages.
std::string KindOf(const nlohmann::json& json) {
    if (json.is_number()) return "number " + json.dump();
    return json.type_name();
}

// Replaces the characters that standard JSON writers escape for safe
// embedding. They only ever occur inside strings, so a plain pass suffices.
std::string EscapeForEmbedding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // With the loop's own step this passes all three bytes of the character, E2 80 A8 or
            // E2 80 A9.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Keeps the first failure and ignores later ones. The path is built from the segments open at that
// moment: the keys "tracks" and "title" around the index 2 give "tracks[2].title". At the root the
// path is empty and the message names no field.
void JsonDecoder::Fail(std::string_view reason) {
    if (first_failure_) return;
    std::string path;
    for (const auto& segment : path_) {
        if (const auto* key = std::get_if<std::string_view>(&segment)) {
            if (!path.empty()) path += '.';
            path += *key;
        } else {
            path += '[' + std::to_string(std::get<std::size_t>(segment)) + ']';
        }
    }
    first_failure_ = path.empty() ? Error(fmt::format("json: {}", reason))
                                  : Error(fmt::format("json: field \"{}\": {}", path, reason));
}

Result<> JsonDecoder::Outcome() const {
    if (first_failure_) return std::unexpected(*first_failure_);
    return {};
}

void JsonEncoder::Fail(std::string reason) {
    if (!first_failure_) first_failure_ = Error("json: " + std::move(reason));
}

Result<> JsonEncoder::Outcome() const {
    if (first_failure_) return std::unexpected(*first_failure_);
    return {};
}

namespace detail {

void FailKind(const nlohmann::json& json, std::string_view expected, JsonDecoder& decoder) {
    decoder.Fail(fmt::format("cannot decode {} as {}", KindOf(json), expected));
}

// Expects minimum <= 0 <= maximum, as the unsigned branch compares with the upper bound alone.
// With bounds of -128 and 127, the number 300 is stored unsigned, exceeds 127 and falls through to
// the range failure at the end.
std::optional<std::int64_t> DecodeInteger(const nlohmann::json& json, std::int64_t minimum,
                                          std::int64_t maximum, JsonDecoder& decoder) {
    // The library's is_number_integer is true for unsigned numbers too, so those are excluded here
    // and handled below.
    if (json.is_number_integer() && !json.is_number_unsigned()) {
        const auto value = json.get<std::int64_t>();
        if (value >= minimum && value <= maximum) return value;
    } else if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        // Compared as unsigned: converting first would turn 18446744073709551615 into -1.
        if (value <= static_cast<std::uint64_t>(maximum)) return static_cast<std::int64_t>(value);
    } else if (json.is_number_float()) {
        // Whole-valued floats such as 1.0 are refused too, as are integers too large for 64 bits,
        // which the parser stores as floats.
        decoder.Fail(fmt::format("cannot decode {} as integer", KindOf(json)));
        return std::nullopt;
    } else {
        FailKind(json, "integer", decoder);
        return std::nullopt;
    }
    decoder.Fail(fmt::format("{} is out of range for the integer field", KindOf(json)));
    return std::nullopt;
}

// An exact match wins over one that differs in case; among the latter the first in the object's
// key order is taken. The pointer leads into the object, so it is valid only while that lives
// unchanged. A member that is null still gives a pointer, unlike an absent one.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view key) {
    if (auto exact = object.find(key); exact != object.end()) return &*exact;
    for (const auto& [name, value] : object.items()) {
        if (EqualIgnoringAsciiCase(name, key)) return &value;
    }
    return nullptr;
}

}  // namespace detail

namespace {

// Builds the document as the library's own builder does, and stops the
// parse once it goes past the bounds.
class BoundedBuilder {
public:
    // The false turns the library's exceptions off, so bad input ends the parse with a false
    // result instead of a throw.
    BoundedBuilder(nlohmann::json& root, const JsonBounds& bounds)
        : bounds_(bounds), builder_(root, false) {}

    // In each callback the limit is checked first, so a value beyond it is never built, and the
    // false result makes the parser stop.
    bool null() { return Value() && builder_.null(); }
    bool boolean(bool value) { return Value() && builder_.boolean(value); }
    bool number_integer(nlohmann::json::number_integer_t value) {
        return Value() && builder_.number_integer(value);
    }
    bool number_unsigned(nlohmann::json::number_unsigned_t value) {
        return Value() && builder_.number_unsigned(value);
    }
    bool number_float(nlohmann::json::number_float_t value, const std::string& text) {
        return Value() && builder_.number_float(value, text);
    }
    bool string(std::string& value) { return Value() && builder_.string(value); }
    bool binary(nlohmann::json::binary_t& value) { return Value() && builder_.binary(value); }
    bool start_object(std::size_t elements) {
        return Open(false) && builder_.start_object(elements);
    }
    bool key(std::string& name) { return Element() && builder_.key(name); }
    bool end_object() { return Close() && builder_.end_object(); }
    bool start_array(std::size_t elements) { return Open(true) && builder_.start_array(elements); }
    bool end_array() { return Close() && builder_.end_array(); }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::json::exception& failure) {
        if (!failure_) failure_ = fmt::format("json: {}", failure.what());
        return builder_.parse_error(position, token, failure);
    }

    const std::optional<std::string>& Failure() const { return failure_; }

private:
    struct Container {
        bool is_array;
        std::size_t elements;
    };

    bool Fail(std::string reason) {
        failure_ = "json: answer too large to decode: " + std::move(reason);
        return false;
    }
    // Counts every value, containers included but not keys: {"a":[1,2]} makes four, with one
    // element in the object and two in the array.
    bool Value() {
        if (++values_ > bounds_.values) {
            return Fail(fmt::format("more than {} values", bounds_.values));
        }
        // In an object the key counted the member already.
        return open_.empty() || !open_.back().is_array || Element();
    }
    bool Element() {
        if (++open_.back().elements > bounds_.elements) {
            return Fail(
                fmt::format("more than {} elements in one list or object", bounds_.elements));
        }
        return true;
    }
    bool Open(bool is_array) {
        // Before the push, so that the new container counts as an element of its parent and not of
        // itself.
        if (!Value()) return false;
        // A depth of 2 accepts [[1]] and refuses a third bracket; a depth of 0 still lets a lone
        // number or string through.
        if (open_.size() == bounds_.depth) {
            return Fail(fmt::format("nested deeper than {}", bounds_.depth));
        }
        open_.push_back({is_array, 0});
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }

    const JsonBounds bounds_;
    // Belongs to the library's internal namespace, so a library upgrade may change it.
    nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder_;
    std::vector<Container> open_;
    std::size_t values_ = 0;
    std::optional<std::string> failure_;
};

// Reads the next JSON value of the stream, leaving the rest unread.
Result<nlohmann::json> ReadJsonValue(std::istream& stream, const JsonBounds& bounds) {
    nlohmann::json json;
    BoundedBuilder builder(json, bounds);
    if (!nlohmann::json::sax_parse(stream, &builder, nlohmann::json::input_format_t::json,
                                   /*strict=*/false)) {
        return std::unexpected(Error(builder.Failure().value_or("json: parse error")));
    }
    return json;
}

// The text as it is, or with its bytes that are not valid UTF-8 made
// U+FFFD in `repaired`.
std::string_view ValidUtf8(std::string_view text, std::string& repaired) {
    // Valid text is returned without a copy; otherwise the view points into `repaired`, which must
    // outlive it.
    if (IsValidUtf8(text)) return text;
    repaired = ToValidUtf8(text);
    return repaired;
}

}  // namespace

// Reads the first value and ignores whatever follows it. Empty text is an error here, unlike in
// ForEachJsonValue, and bounds.bytes is not applied.
Result<nlohmann::json> ParseJson(std::string_view text, const JsonBounds& bounds) {
    std::string repaired;
    text = ValidUtf8(text, repaired);
    std::ispanstream stream(std::span<const char>(text.data(), text.size()));
    return ReadJsonValue(stream, bounds);
}

// All or nothing: if the third value fails, the two read before it are dropped.
Result<std::vector<nlohmann::json>> ParseJsonValues(std::string_view text,
                                                    const JsonBounds& bounds) {
    std::vector<nlohmann::json> values;
    auto read = ForEachJsonValue(
        text,
        [&values](nlohmann::json& value) {
            values.push_back(std::move(value));
            return true;
        },
        bounds);
    if (!read) return std::unexpected(read.error());
    return values;
}

Result<> ForEachJsonValue(std::string_view text, const std::function<bool(nlohmann::json&)>& take,
                          const JsonBounds& bounds) {
    std::ispanstream source(std::span<const char>(text.data(), text.size()));
    return ForEachJsonValue(*source.rdbuf(), take, bounds);
}

// Each value goes to `take` before the next is read, so a failure at value 3 comes after 1 and 2
// were taken. When `take` returns false, reading stops and that counts as success.
Result<> ForEachJsonValue(std::streambuf& source, const std::function<bool(nlohmann::json&)>& take,
                          const JsonBounds& bounds) {
    Utf8RepairingBuffer repaired(source);
    std::istream stream(&repaired);
    for (std::size_t read = 0;; ++read) {
        // Skipped first, so that the byte limit starts at the value itself and trailing white
        // space is not parsed as another value.
        stream >> std::ws;
        if (stream.peek() == std::char_traits<char>::eof()) return {};
        repaired.LimitFromHere(bounds.bytes);
        auto value = ReadJsonValue(stream, bounds);
        // Asked first, because a value cut off by the limit would otherwise be reported as a mere
        // syntax error.
        if (!value && repaired.Limited()) {
            return std::unexpected(
                Errorf("value {}: larger than {} bytes", read + 1, bounds.bytes));
        }
        if (!value)
            return std::unexpected(Wrap(value.error(), "value {}: {}", read + 1, value.error()));
        if (!take(*value)) return {};
    }
}

std::string WriteJson(const nlohmann::ordered_json& json, int indent) {
    return EscapeForEmbedding(WriteJsonUnescaped(json, indent));
}

std::string WriteJsonUnescaped(const nlohmann::ordered_json& json, int indent) {
    // Non-ASCII characters stay as they are, which is why EscapeForEmbedding can look for raw
    // bytes. Invalid UTF-8 becomes U+FFFD instead of raising an exception, and a negative indent
    // puts everything on one line.
    return json.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// On failure `time` keeps its earlier value.
void JsonDecode(const nlohmann::json& json, Timestamp& time, JsonDecoder& decoder) {
    if (!json.is_string()) {
        decoder.Fail(fmt::format("cannot decode {} as time", json.type_name()));
        return;
    }
    auto parsed = ParseRFC3339(json.get_ref<const std::string&>());
    if (!parsed) {
        decoder.Fail(parsed.error().Text());
        return;
    }
    time = *parsed;
}

nlohmann::ordered_json JsonEncode(const Timestamp& time, JsonEncoder& encoder) {
    auto text = FormatRFC3339(time);
    if (!text) {
        encoder.Fail(text.error().Text());
        // The null only fills the place; the encoder's Outcome tells that the document is not to
        // be used.
        return nullptr;
    }
    return *text;
}

}  // namespace tunegrab::utils
