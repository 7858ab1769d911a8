// Where the tests find the built program and the recorded answers, told at
// run time: paths built into the test binaries would make every clone of
// the repository compile them anew.
#pragma once

#include <filesystem>

namespace tunegrab::testing {

// The tunegrab binary of this build, beside the test binaries.
const std::filesystem::path& ProgramPath();

// tests/samples: TUNEGRAB_TEST_SAMPLES where set (ctest sets it), else the
// one above the test binary's build tree.
const std::filesystem::path& SamplesDir();

}  // namespace tunegrab::testing
