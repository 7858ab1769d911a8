// How tunegrab.json stores a cookie: every member under its own name, the
// expiry as RFC 3339 text (the zero instant when there is none). Stored
// files depend on this form, so it never changes.
#pragma once

#include <tuple>
#include <type_traits>

#include "kite/cookie.h"
#include "utils/json_record.h"

// Found by argument-dependent lookup, so it lives beside the cookie type.
namespace kite {

constexpr auto JsonFields(std::type_identity<Cookie>) {
    using tunegrab::utils::JsonField;
    return std::tuple{
        JsonField("Name", &Cookie::Name),         JsonField("Value", &Cookie::Value),
        JsonField("Path", &Cookie::Path),         JsonField("Domain", &Cookie::Domain),
        JsonField("Expires", &Cookie::Expires),   JsonField("RawExpires", &Cookie::RawExpires),
        JsonField("MaxAge", &Cookie::MaxAge),     JsonField("Secure", &Cookie::Secure),
        JsonField("HttpOnly", &Cookie::HttpOnly), JsonField("SameSite", &Cookie::SameSite),
        JsonField("Raw", &Cookie::Raw),           JsonField("Unparsed", &Cookie::Unparsed),
    };
}

}  // namespace kite
