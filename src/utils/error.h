// Errors are values: a message, and for wrapping errors the cause they wrap,
// reachable from the outer error.
#pragma once

#include <fmt/format.h>
#include <fmt/printf.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace tunegrab {

class Error {
public:
    explicit Error(std::string text) : text_(std::move(text)) {}
    Error(std::string text, Error cause)
        : text_(std::move(text)), cause_(std::make_shared<const Error>(std::move(cause))) {}

    // The whole message, the wrapped cause's text included.
    const std::string& Text() const noexcept { return text_; }
    // The error this one wraps, or null.
    const Error* Cause() const noexcept { return cause_.get(); }
    // The innermost error of the chain.
    const Error& Root() const noexcept;

private:
    std::string text_;
    std::shared_ptr<const Error> cause_;
};

// An operating-system failure of an operation on a path, e.g.
// "mkdir downloads/x: Permission denied".
Error SystemError(std::string_view operation, std::string_view path, int error_number);

// An operation's outcome: its value, or the first error met on the way.
template <class T = void>
using Result = std::expected<T, Error>;

namespace detail {

// Index of the argument that a printf-style "%w" consumes, or -1.
int WrappedArgumentIndex(std::string_view format);
// The format with every "%w" turned into "%s".
std::string PrintableFormat(std::string_view format);
// The text of a printf-style format with its arguments; the format itself
// when it does not fit them. Compiled once, so that call sites only pack
// their arguments.
std::string VSprintf(std::string_view format, fmt::printf_args args);

template <class T>
decltype(auto) Printable(const T& value) {
    if constexpr (std::is_same_v<T, Error>) {
        return std::string_view(value.Text());
    } else {
        return (value);
    }
}

}  // namespace detail

// Builds an error from a printf-style format. "%w" prints an Error argument's
// text like "%s" and keeps that error as the cause.
template <class... Args>
Error Errorf(std::string_view format, const Args&... args) {
    std::string text = detail::VSprintf(format, fmt::make_printf_args(detail::Printable(args)...));
    const int wrapped = detail::WrappedArgumentIndex(format);
    const Error* cause = nullptr;
    int index = 0;
    (
        [&] {
            if constexpr (std::is_same_v<Args, Error>) {
                if (index == wrapped) cause = &args;
            }
            ++index;
        }(),
        ...);
    return cause ? Error(std::move(text), *cause) : Error(std::move(text));
}

}  // namespace tunegrab

template <>
struct fmt::formatter<tunegrab::Error> : fmt::formatter<std::string_view> {
    auto format(const tunegrab::Error& error, format_context& context) const {
        return fmt::formatter<std::string_view>::format(error.Text(), context);
    }
};
