#include "utils/error.h"

#include <system_error>

namespace tunegrab {

Error SystemError(std::string_view operation, std::string_view path, int error_number) {
    return Error(
        fmt::format("{} {}: {}", operation, path, std::generic_category().message(error_number)));
}

const Error& Error::Root() const noexcept {
    const Error* error = this;
    while (error->Cause() != nullptr) error = error->Cause();
    return *error;
}

namespace detail {
namespace {

// Walks the printf directives of a format and calls visit(position of the
// verb) for each one that consumes an argument.
template <class Visit>
void ForEachDirective(std::string_view format, Visit visit) {
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        // Flags, width and precision come before the verb.
        while (i < format.size() &&
               std::string_view("-+ #0123456789.").find(format[i]) != std::string_view::npos) {
            ++i;
        }
        if (i < format.size() && format[i] != '%') visit(i);
    }
}

}  // namespace

int WrappedArgumentIndex(std::string_view format) {
    int index = 0;
    int wrapped = -1;
    ForEachDirective(format, [&](size_t verb) {
        if (format[verb] == 'w' && wrapped < 0) wrapped = index;
        ++index;
    });
    return wrapped;
}

std::string PrintableFormat(std::string_view format) {
    std::string out(format);
    ForEachDirective(format, [&](size_t verb) {
        if (out[verb] == 'w') out[verb] = 's';
    });
    return out;
}

std::string VSprintf(std::string_view format, fmt::printf_args args) {
    try {
        return fmt::vsprintf(PrintableFormat(format), args);
    } catch (const std::exception&) {
        return std::string(format);
    }
}

}  // namespace detail
}  // namespace tunegrab
