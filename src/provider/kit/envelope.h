// The answer shape most services share: status members first, then one
// member that holds the data. Each service declares its status record (the
// members, how to tell success and how to word a failure) once, and its
// answers then declare only their data.
#pragma once

#include <algorithm>
#include <cstddef>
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
