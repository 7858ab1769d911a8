// One lenient JSON decoder and one encoder for every record of the program.
//
// A record lists its JSON keys once, next to its fields:
//
//     struct Song {
//         std::string Name;
//         std::int64_t Id = 0;
//         friend constexpr auto JsonFields(std::type_identity<Song>) {
//             return std::tuple{utils::JsonField("name", &Song::Name),
//                               utils::JsonField("id", &Song::Id)};
//         }
//     };
//
// Decoding matches each field to the member of exactly its key, or failing
// that to a member whose key differs only in ASCII letter case. Members
// without a field are skipped; a missing or null member leaves the field as it
// is. A value of the wrong kind, a fraction or an out-of-range number for an
// integer field fails with a message naming the field; decoding goes on with
// the other fields so that what could be decoded is kept, and the first
// failure is returned.
//
// Types with their own JSON form provide, found by argument-dependent lookup,
//     void JsonDecode(const nlohmann::json&, T&, utils::JsonDecoder&);
//     nlohmann::ordered_json JsonEncode(const T&, utils::JsonEncoder&);
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "utils/error.h"
#include "utils/timestamp.h"

namespace tunegrab::utils {

template <class Record, class Member>
struct Field {
    std::string_view key;
    Member Record::*member;
    // Left out of the encoded object when the value is empty, false or zero.
    bool omit_empty;
};

template <class Record, class Member>
constexpr Field<Record, Member> JsonField(std::string_view key, Member Record::*member) {
    return {key, member, false};
}

template <class Record, class Member>
constexpr Field<Record, Member> JsonFieldOmitEmpty(std::string_view key, Member Record::*member) {
    return {key, member, true};
}

// Where in the document the decoder is, and the first failure it met.
class JsonDecoder {
public:
    // Records a failure at the current place; only the first one is kept.
    void Fail(std::string_view reason);
    void Enter(std::string_view key) { path_.emplace_back(key); }
    void Enter(std::size_t index) { path_.emplace_back(index); }
    void Leave() { path_.pop_back(); }

    Result<> Outcome() const;

private:
    std::vector<std::variant<std::string_view, std::size_t>> path_;
    std::optional<Error> first_failure_;
};

// Collects the first value that has no JSON form (a time beyond year 9999).
class JsonEncoder {
public:
    void Fail(std::string reason);
    Result<> Outcome() const;

private:
    std::optional<Error> first_failure_;
};

// Times as RFC 3339 text.
void JsonDecode(const nlohmann::json& json, Timestamp& time, JsonDecoder& decoder);
nlohmann::ordered_json JsonEncode(const Timestamp& time, JsonEncoder& encoder);

namespace detail {

template <class T>
concept JsonRecord = requires {
    JsonFields(std::type_identity<T>{});
};

template <class T>
concept CustomJson = requires(const nlohmann::json& json, T& value, const T& constant,
                              JsonDecoder& decoder, JsonEncoder& encoder) {
    JsonDecode(json, value, decoder);
    { JsonEncode(constant, encoder) } -> std::same_as<nlohmann::ordered_json>;
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

void FailKind(const nlohmann::json& json, std::string_view expected, JsonDecoder& decoder);
// Decodes an integer member into the range [minimum, maximum].
std::optional<std::int64_t> DecodeInteger(const nlohmann::json& json, std::int64_t minimum,
                                          std::int64_t maximum, JsonDecoder& decoder);
// The member of the field's key, exact first, then ignoring ASCII case.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view key);

template <class T>
void DecodeAny(const nlohmann::json& json, T& out, JsonDecoder& decoder);

template <class T>
void DecodeFields(const nlohmann::json& object, T& record, JsonDecoder& decoder) {
    std::apply(
        [&](const auto&... fields) {
            (
                [&](const auto& field) {
                    const nlohmann::json* member = FindMember(object, field.key);
                    if (member == nullptr) return;
                    decoder.Enter(field.key);
                    DecodeAny(*member, record.*field.member, decoder);
                    decoder.Leave();
                }(fields),
                ...);
        },
        JsonFields(std::type_identity<T>{}));
}

template <class T>
void DecodeAny(const nlohmann::json& json, T& out, JsonDecoder& decoder) {
    if (json.is_null()) return;
    if constexpr (CustomJson<T>) {
        JsonDecode(json, out, decoder);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (json.is_string()) {
            out = json.get_ref<const std::string&>();
        } else {
            FailKind(json, "string", decoder);
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        if (json.is_boolean()) {
            out = json.get<bool>();
        } else {
            FailKind(json, "boolean", decoder);
        }
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(std::is_signed_v<T>, "answer integers are signed");
        if (auto value = DecodeInteger(json, std::numeric_limits<T>::min(),
                                       std::numeric_limits<T>::max(), decoder)) {
            out = static_cast<T>(*value);
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (json.is_number()) {
            out = json.get<T>();
        } else {
            FailKind(json, "number", decoder);
        }
    } else if constexpr (IsOptional<T>::value) {
        if (!out) out.emplace();
        DecodeAny(json, *out, decoder);
    } else if constexpr (IsVector<T>::value) {
        if (!json.is_array()) return FailKind(json, "array", decoder);
        out.clear();
        out.resize(json.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            decoder.Enter(i);
            DecodeAny(json[i], out[i], decoder);
            decoder.Leave();
        }
    } else {
        static_assert(JsonRecord<T>, "the type has no JSON form: declare JsonFields for it");
        if (!json.is_object()) return FailKind(json, "object", decoder);
        DecodeFields(json, out, decoder);
    }
}

template <class T>
bool IsEmptyValue(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return !value;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return value == 0;
    } else if constexpr (IsOptional<T>::value) {
        return !value.has_value();
    } else if constexpr (requires { value.empty(); }) {
        return value.empty();
    } else {
        return false;
    }
}

template <class T>
nlohmann::ordered_json EncodeAny(const T& value, JsonEncoder& encoder) {
    if constexpr (CustomJson<T>) {
        return JsonEncode(value, encoder);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
        return value;
    } else if constexpr (IsOptional<T>::value) {
        return value ? EncodeAny(*value, encoder) : nlohmann::ordered_json(nullptr);
    } else if constexpr (IsVector<T>::value) {
        // An empty list has no elements to show; it is written as null.
        if (value.empty()) return nullptr;
        auto array = nlohmann::ordered_json::array();
        for (const auto& element : value) array.push_back(EncodeAny(element, encoder));
        return array;
    } else {
        static_assert(JsonRecord<T>, "the type has no JSON form: declare JsonFields for it");
        auto object = nlohmann::ordered_json::object();
        std::apply(
            [&](const auto&... fields) {
                (
                    [&](const auto& field) {
                        const auto& member = value.*field.member;
                        if (field.omit_empty && IsEmptyValue(member)) return;
                        object[std::string(field.key)] = EncodeAny(member, encoder);
                    }(fields),
                    ...);
            },
            JsonFields(std::type_identity<T>{}));
        return object;
    }
}

}  // namespace detail

// Reads the first JSON value of the text; anything after it is not read.
// Bytes that are not valid UTF-8 become U+FFFD instead of failing the whole
// document.
// What a decoded document may cost. A few megabytes of "{}," or "[[[[" would
// decode into gigabytes; the defaults lie far above real answers (a
// 50,000-song album is some two million values).
struct JsonBounds {
    std::size_t depth = 256;
    std::size_t elements = 200'000;                               // of one list or object
    std::size_t values = 4'000'000;                               // in all
    std::size_t bytes = std::numeric_limits<std::size_t>::max();  // of one value's text
};

// A document beyond the bounds fails with a message saying which.
Result<nlohmann::json> ParseJson(std::string_view text, const JsonBounds& bounds = {});

// Every JSON value of the text, one after the other, by the same rules.
Result<std::vector<nlohmann::json>> ParseJsonValues(std::string_view text,
                                                    const JsonBounds& bounds = {});

// The same, each value handed to `take` as it is read and then dropped, so
// that a long text of many values never lies in memory whole; `take`
// answers whether to read on.
Result<> ForEachJsonValue(std::string_view text, const std::function<bool(nlohmann::json&)>& take,
                          const JsonBounds& bounds = {});
// The same for the text a stream gives, read a chunk at a time: a file of
// many values is never held whole either.
Result<> ForEachJsonValue(std::streambuf& source, const std::function<bool(nlohmann::json&)>& take,
                          const JsonBounds& bounds = {});

// Fills the record from a parsed value, by the rules above.
template <class T>
Result<> DecodeJsonValue(const nlohmann::json& json, T& record) {
    JsonDecoder decoder;
    detail::DecodeAny(json, record, decoder);
    return decoder.Outcome();
}

// Fills the record from the first JSON value of the text.
template <class T>
Result<> DecodeJson(std::string_view text, T& record) {
    auto json = ParseJson(text);
    if (!json) return std::unexpected(json.error());
    return DecodeJsonValue(*json, record);
}

// The record as a JSON value whose members follow the field order.
template <class T>
Result<nlohmann::ordered_json> EncodeJson(const T& record) {
    JsonEncoder encoder;
    nlohmann::ordered_json json = detail::EncodeAny(record, encoder);
    if (auto outcome = encoder.Outcome(); !outcome) return std::unexpected(outcome.error());
    return json;
}

// Writes JSON with the usual escaping: the characters <, > and & as \u003c,
// \u003e and \u0026 (and U+2028, U+2029 as escapes) so that the text is safe
// to embed anywhere. indent < 0 writes compactly.
std::string WriteJson(const nlohmann::ordered_json& json, int indent);

// Writes JSON leaving <, > and & as they are.
std::string WriteJsonUnescaped(const nlohmann::ordered_json& json, int indent);

}  // namespace tunegrab::utils
