// What the end-to-end tests of every service share: a scratch workspace,
// the program run there with the fakes' hosts in its environment, canned
// JSON answers, and a count of requests in flight.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tunegrab::testing {

// Serves the body as JSON to every GET of the path.
void AnswerJson(FakeService& service, const std::string& path, const nlohmann::json& body);

// The most requests a handler had at work at once. Each handler holds a
// Visit for as long as it works, `delay` long at least.
class InFlight {
public:
    class Visit {
    public:
        explicit Visit(InFlight& counter);
        ~Visit();
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;

    private:
        InFlight& counter_;
    };

    std::chrono::milliseconds delay{0};
    int Most() const { return most_.load(); }

private:
    std::atomic<int> now_{0};
    std::atomic<int> most_{0};
};

class ProgramTest : public ::testing::Test {
protected:
    // Runs the built program in the workspace with the arguments and the
    // environment the test set.
    ProgramResult Run(std::vector<std::string> arguments);
    // What the run saved under downloads/: the text the fake's audio carried
    // (AudioOf), or the whole file where it carried none.
    std::string Saved(const std::filesystem::path& relative) const;

    TempDir workspace_;
    std::map<std::string, std::string> environment_;
};

}  // namespace tunegrab::testing
