/*
 * Builds error messages and follows the chain of causes.
 */
#include "utils/error.h"

#include <system_error>

namespace tunegrab {

Error SystemError(std::string_view operation, std::string_view path, int error_number) {
    return Error(
        fmt::format("{} {}: {}", operation, path, std::generic_category().message(error_number)));
}

// An error without a cause is its own root. The reference points into the chain, so it must not
// outlive this error.
const Error& Error::Root() const noexcept {
    const Error* error = this;
    while (error->Cause() != nullptr) error = error->Cause();
    return *error;
}

namespace detail {

std::string VFormat(fmt::string_view format, fmt::format_args args) {
    return fmt::vformat(format, args);
}

}  // namespace detail
}  // namespace tunegrab
