/*
 * Records each prompt and replies with the next queued answer, or an empty string when none
 * remain.
 */
#include "support/test_run.h"

namespace tunegrab::testing {

std::string ScriptedTerminal::Answer(std::string_view prompt) {
    prompts.emplace_back(prompt);
    if (answers.empty()) return {};
    std::string answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace tunegrab::testing
