/*
 * Both locations are worked out from the test binary's own path, which /proc/self/exe gives, and
 * kept in static variables, so each search succeeds once per process and its result is reused.
 */
#include "support/paths.h"

#include <cstdlib>
#include <stdexcept>

namespace tunegrab::testing {
namespace {

std::filesystem::path TestBinaryDirectory() {
    std::error_code failure;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure)
        throw std::runtime_error("the test binary's path is unknown: " + failure.message());
    return self.parent_path();
}

}  // namespace

const std::filesystem::path& ProgramPath() {
    static const std::filesystem::path program = TestBinaryDirectory() / "tunegrab";
    return program;
}

const std::filesystem::path& SamplesDir() {
    static const std::filesystem::path samples = [] {
        // An empty value counts as unset. A set one is returned as it is, without a check that the
        // directory exists.
        if (const char* set = std::getenv("TUNEGRAB_TEST_SAMPLES");
            set != nullptr && *set != '\0') {
            return std::filesystem::path(set);
        }
        // Climbs from the binary's directory, nearest first, and stops before the root itself.
        for (auto directory = TestBinaryDirectory(); directory != directory.root_path();
             directory = directory.parent_path()) {
            if (std::filesystem::is_directory(directory / "tests/samples")) {
                return directory / "tests/samples";
            }
        }
        throw std::runtime_error(
            "tests/samples not found above the test binary; set TUNEGRAB_TEST_SAMPLES");
    }();
    return samples;
}

}  // namespace tunegrab::testing
