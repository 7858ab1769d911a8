/*
 * The JSON route, the in-flight counter and the fixture's run come together here; each run hands
 * the fixture's workspace and current environment to RunProgram.
 */
#include "support/program_test.h"

#include <thread>

#include "support/audio.h"
#include "support/paths.h"

namespace tunegrab::testing {

void AnswerJson(FakeService& service, const std::string& path, const nlohmann::json& body) {
    // The JSON is turned to text once, so later changes to the body don't show.
    service.Route("GET", path, [text = body.dump()](const httplib::Request&, httplib::Response& r) {
        r.set_content(text, "application/json");
    });
}

InFlight::Visit::Visit(InFlight& counter) : counter_(counter) {
    const int now = ++counter_.now_;
    // A failed exchange reloads `seen`, so the loop ends once this count is stored or another
    // visit has stored one as high.
    for (int seen = counter_.most_;
         now > seen && !counter_.most_.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(counter_.delay);
}

InFlight::Visit::~Visit() { --counter_.now_; }

ProgramResult ProgramTest::Run(std::vector<std::string> arguments) {
    ProgramRun run;
    run.arguments = std::move(arguments);
    run.working_directory = workspace_.path();
    run.environment = environment_;
    return RunProgram(testing::ProgramPath(), run);
}

std::string ProgramTest::Saved(const std::filesystem::path& relative) const {
    return TextOf(ReadText(workspace_ / "downloads" / relative));
}

}  // namespace tunegrab::testing
