// A run context for in-process tests: default settings (hosts pointed where
// the test wants), an empty configuration, a fresh client, a terminal whose
// answers the test gives, and no progress display.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "conf/config.h"
#include "conf/settings.h"
#include "provider/client.h"
#include "provider/context.h"

namespace tunegrab::testing {

// Answers prompts from a list, and records them.
class ScriptedTerminal final : public provider::Terminal {
public:
    std::deque<std::string> answers;
    std::vector<std::string> prompts;

    std::string ReadLine(std::string_view prompt) override { return Answer(prompt); }
    std::string ReadSecret(std::string_view prompt) override { return Answer(prompt); }
    bool Interactive() const override { return interactive; }
    void Show(std::string_view text) override { shown += text; }
    void ShowQrCode(std::string_view data) override { codes.emplace_back(data); }

    bool interactive = true;
    std::string shown;
    std::vector<std::string> codes;

private:
    std::string Answer(std::string_view prompt);
};

// Counts what a download reports.
class CountingProgress final : public fetch::ProgressObserver {
public:
    void Begin(const fetch::Track&, std::int64_t total) override { announced.push_back(total); }
    void Advance(const fetch::Track&, std::int64_t bytes) override { received += bytes; }
    void End(const fetch::Track&, bool complete) override { endings.push_back(complete); }

    std::vector<std::int64_t> announced;
    std::int64_t received = 0;
    std::vector<bool> endings;
};

struct TestRun {
    explicit TestRun(conf::Settings with = {}, provider::ServiceSettings hosts = {})
        : settings(std::move(with)), services(std::move(hosts)) {}
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;

    conf::Settings settings;
    provider::ServiceSettings services;
    conf::Config config;
    provider::SharedClient client{settings, services, config};
    ScriptedTerminal terminal;
    CountingProgress progress;
    fetch::Covers covers;
    const provider::Context run{settings, services, config, client,
                                terminal, progress, covers, nullptr};
};

}  // namespace tunegrab::testing
