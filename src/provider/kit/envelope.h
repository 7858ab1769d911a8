// The answer shape most services share: status members first, then one
// member that holds the data. Each service declares its status record (the
// members, how to tell success and how to word a failure) once, and its
// answers then declare only their data.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "utils/json_record.h"

namespace tunegrab::provider::kit {

// A member key usable as a template argument.
template <std::size_t N>
struct Key {
    char text[N];
    constexpr Key(const char (&key)[N]) { std::copy_n(key, N, text); }  // NOLINT: from literals
    constexpr std::string_view View() const { return {text, N - 1}; }
};

// The status most answers open with: a code, and a message that says why
// when the code means failure. `success` is the code of success, a number or
// a Key for services whose codes are text; an empty `msg_key` means the
// answers carry no message. Its text after "api status error: " is
// "code: message", or the code alone.
template <auto success, Key code_key = "code", Key msg_key = "msg">
struct CodeStatus {
    using StatusRecord = CodeStatus;
    static constexpr bool kNumbered = std::is_integral_v<std::remove_cvref_t<decltype(success)>>;
    using CodeType = std::conditional_t<kNumbered, std::int64_t, std::string>;

    CodeType Code{};
    std::string Msg;

    bool Succeeded() const {
        if constexpr (kNumbered) {
            return Code == success;
        } else {
            return Code == success.View();
        }
    }
    std::string Text() const {
        if constexpr (msg_key.View().empty()) {
            return fmt::format("{}", Code);
        } else {
            return fmt::format("{}: {}", Code, Msg);
        }
    }

    friend constexpr auto JsonFields(std::type_identity<CodeStatus>) {
        if constexpr (msg_key.View().empty()) {
            return std::tuple{utils::JsonField(code_key.View(), &CodeStatus::Code)};
        } else {
            return std::tuple{utils::JsonField(code_key.View(), &CodeStatus::Code),
                              utils::JsonField(msg_key.View(), &CodeStatus::Msg)};
        }
    }
};

// `Status` is a status record as kit::Call reads it (call.h).
template <class Status, class Payload, Key data_key = "data">
struct Envelope : Status {
    Payload Data{};

    friend constexpr auto JsonFields(std::type_identity<Envelope>) {
        return std::tuple_cat(JsonFields(std::type_identity<Status>{}),
                              std::tuple{utils::JsonField(data_key.View(), &Envelope::Data)});
    }
};

}  // namespace tunegrab::provider::kit
