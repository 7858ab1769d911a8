// Errors are values: a message, and for wrapping errors the cause they wrap,
// reachable from the outer error.
#pragma once

#include <fmt/format.h>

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

// The formatting itself is compiled once, in the library; call sites only
// pack their arguments.
std::string VFormat(fmt::string_view format, fmt::format_args args);

}  // namespace detail

// An error of a format checked at compile time ("read {}: no such file").
template <class... Args>
Error Errorf(fmt::format_string<Args...> format, const Args&... args) {
    return Error(detail::VFormat(fmt::string_view(format), fmt::make_format_args(args...)));
}

// The same that wraps `cause`, which stays reachable from it; where its
// text goes is the format's to say, as an argument like any other:
// Wrap(error, "read {}: {}", path, error).
template <class... Args>
Error Wrap(const Error& cause, fmt::format_string<Args...> format, const Args&... args) {
    return Error(detail::VFormat(fmt::string_view(format), fmt::make_format_args(args...)), cause);
}

}  // namespace tunegrab

template <>
struct fmt::formatter<tunegrab::Error> : fmt::formatter<std::string_view> {
    auto format(const tunegrab::Error& error, format_context& context) const {
        return fmt::formatter<std::string_view>::format(error.Text(), context);
    }
};
