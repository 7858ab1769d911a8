#include "utils/json_record.h"

#include <spanstream>

#include "utils/utf8.h"

namespace tunegrab::utils {
namespace {

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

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
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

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

std::optional<std::int64_t> DecodeInteger(const nlohmann::json& json, std::int64_t minimum,
                                          std::int64_t maximum, JsonDecoder& decoder) {
    if (json.is_number_integer() && !json.is_number_unsigned()) {
        const auto value = json.get<std::int64_t>();
        if (value >= minimum && value <= maximum) return value;
    } else if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(maximum)) return static_cast<std::int64_t>(value);
    } else if (json.is_number_float()) {
        decoder.Fail(fmt::format("cannot decode {} as integer", KindOf(json)));
        return std::nullopt;
    } else {
        FailKind(json, "integer", decoder);
        return std::nullopt;
    }
    decoder.Fail(fmt::format("{} is out of range for the integer field", KindOf(json)));
    return std::nullopt;
}

const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view key) {
    if (auto exact = object.find(key); exact != object.end()) return &*exact;
    for (const auto& [name, value] : object.items()) {
        if (EqualIgnoringAsciiCase(name, key)) return &value;
    }
    return nullptr;
}

}  // namespace detail

Result<nlohmann::json> ParseJson(std::string_view text) {
    std::string repaired;
    if (!IsValidUtf8(text)) {
        repaired = ToValidUtf8(text);
        text = repaired;
    }
    std::ispanstream stream(std::span<const char>(text.data(), text.size()));
    nlohmann::json json;
    try {
        // The stream form reads one value and leaves the rest unread.
        stream >> json;
    } catch (const nlohmann::json::exception& failure) {
        return std::unexpected(Error(fmt::format("json: {}", failure.what())));
    }
    return json;
}

std::string WriteJson(const nlohmann::ordered_json& json, int indent) {
    return EscapeForEmbedding(WriteJsonUnescaped(json, indent));
}

std::string WriteJsonUnescaped(const nlohmann::ordered_json& json, int indent) {
    return json.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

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
        return nullptr;
    }
    return *text;
}

}  // namespace tunegrab::utils
