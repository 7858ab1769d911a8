#include "provider/kuwo/secret.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tunegrab::provider::kuwo {
namespace {

constexpr std::int64_t kModulus = 2147483647;  // 2^31 - 1

// JavaScript's parseInt of a decimal text: the leading digits as a double
// (rounded once, to the nearest), NaN when there are none.
double ParseLeadingInt(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return std::nan("");
    const std::string number(text.substr(0, digits));
    return std::strtod(number.c_str(), nullptr);
}

// JavaScript's text of a number: integers below 10^21 in full, larger
// values in the shortest exponent form that reads back ("1.7e+85").
std::string JavaScriptText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::fabs(value) < 1e21 && value == std::floor(value)) {
        return fmt::format("{:.0f}", value);
    }
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    return std::string(text, written.ptr);
}

}  // namespace

Result<std::string> KuwoSecret(std::string_view key, std::string_view value, std::uint32_t salt) {
    std::string digits;
    for (const char c : key) digits += std::to_string(static_cast<unsigned char>(c));
    const std::size_t step = digits.size() / 5;
    std::string picked;
    for (std::size_t i = 1; i <= 5; ++i) {
        if (step * i < digits.size()) picked += digits[step * i];
    }
    std::int64_t multiplier = 0;
    std::from_chars(picked.data(), picked.data() + picked.size(), multiplier);
    if (multiplier < 2) return std::unexpected(Error("the cookie name gives no Secret"));
    const std::int64_t increment = static_cast<std::int64_t>((key.size() + 1) / 2);

    // The seed: the salt's digits appended, then folded to at most ten
    // characters, in double arithmetic and JavaScript's number texts.
    std::string folded = digits + std::to_string(salt);
    while (folded.size() > 10) {
        const double sum = ParseLeadingInt(std::string_view(folded).substr(0, 10)) +
                           ParseLeadingInt(std::string_view(folded).substr(10));
        folded = JavaScriptText(sum);
    }
    const double seed_number = ParseLeadingInt(folded);
    if (std::isnan(seed_number)) return std::unexpected(Error("the cookie name gives no Secret"));
    std::int64_t x = (multiplier * static_cast<std::int64_t>(seed_number) + increment) % kModulus;

    std::string secret;
    for (const char c : value) {
        const auto mask = static_cast<unsigned>(
            std::floor(static_cast<double>(x) / static_cast<double>(kModulus) * 255.0));
        secret += fmt::format("{:02x}", (static_cast<unsigned char>(c) ^ mask) & 0xFF);
        x = (multiplier * x + increment) % kModulus;
    }
    return secret + fmt::format("{:08x}", salt);
}

}  // namespace tunegrab::provider::kuwo
