#include "provider/kit/routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/capture_writer.h"

namespace tunegrab::provider::kit {
namespace {

using ::testing::HasSubstr;

// A fake step of three routes, "first", "second" and "third": each answers
// as its script says and counts its tries.
class ScriptedRoutes {
public:
    explicit ScriptedRoutes(std::vector<std::optional<Failure>> script)
        : script_(std::move(script)),
          tries_(script_.size()),
          routes_("AlbumRequest: GetAlbum",
                  {{"first", Scripted(0)}, {"second", Scripted(1)}, {"third", Scripted(2)}}) {}

    Outcome<> Try() { return routes_.Try(); }
    bool IsGone(std::string_view route) const { return routes_.IsGone(route); }

    int Tries(std::size_t route) const { return tries_[route].load(); }
    void Set(std::size_t route, std::optional<Failure> failure) { script_[route] = failure; }

private:
    std::function<Outcome<>()> Scripted(std::size_t route) {
        return [this, route]() -> Outcome<> {
            ++tries_[route];
            const auto& failure = script_[route];
            if (!failure) return {};
            return std::unexpected(CallError{
                *failure, Error(fmt::format("route {} {}", route, FailureName(*failure)))});
        };
    }

    std::vector<std::optional<Failure>> script_;
    std::vector<std::atomic<int>> tries_;
    Routes<> routes_;
};

TEST(Routes, TheFirstRouteThatWorksEndsTheStep) {
    ScriptedRoutes script({std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(script.Try().has_value());
    EXPECT_EQ(script.Tries(0), 1);
    EXPECT_EQ(script.Tries(1), 0);
}

TEST(Routes, WhichErrorTheItemFailsWith) {
    struct Case {
        std::vector<std::optional<Failure>> script;
        std::string error;
    };
    const std::vector<Case> cases = {
        // The first route that answered, in list order.
        {{Failure::kRefused, Failure::kRefused, Failure::kRefused}, "route 0 refused"},
        {{Failure::kGone, Failure::kRefused, Failure::kTransient}, "route 1 refused"},
        {{Failure::kGone, Failure::kGone, Failure::kTransient}, "route 2 transient"},
        // None answered: the first route's own error.
        {{Failure::kGone, Failure::kGone, Failure::kGone}, "route 0 gone"},
    };
    for (const Case& c : cases) {
        ScriptedRoutes script(c.script);
        const auto outcome = script.Try();
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().error.Text(), c.error);
        for (std::size_t route = 0; route < 3; ++route) EXPECT_EQ(script.Tries(route), 1);
    }
}

TEST(Routes, AGoneRouteIsSkippedForTheRestOfTheRun) {
    testing::CapturedDefaultLog log;
    scribe::SetLevel(scribe::LevelDebug);
    ScriptedRoutes script({Failure::kGone, std::nullopt, std::nullopt});
    for (int item = 0; item < 5; ++item) ASSERT_TRUE(script.Try().has_value());
    EXPECT_EQ(script.Tries(0), 1);
    EXPECT_EQ(script.Tries(1), 5);
    EXPECT_TRUE(script.IsGone("first"));
    // One fallback, one line naming the route and why.
    EXPECT_THAT(log.writer().All(),
                HasSubstr("AlbumRequest: GetAlbum: route first given up (gone): route 0 gone\n"));
    EXPECT_EQ(log.writer().Writes().size(), 1u);

    // With every route gone, later items fail with the first route's error
    // without trying again.
    script.Set(1, Failure::kGone);
    script.Set(2, Failure::kGone);
    EXPECT_EQ(script.Try().error().error.Text(), "route 0 gone");
    EXPECT_EQ(script.Try().error().error.Text(), "route 0 gone");
    EXPECT_EQ(script.Tries(1), 6);
    EXPECT_EQ(script.Tries(2), 1);
}

TEST(Routes, TheNextItemStartsAtTheRouteThatWorkedLast) {
    ScriptedRoutes script({Failure::kTransient, std::nullopt, std::nullopt});
    ASSERT_TRUE(script.Try().has_value());
    ASSERT_TRUE(script.Try().has_value());
    EXPECT_EQ(script.Tries(0), 1);  // not gone, but no longer first
    EXPECT_EQ(script.Tries(1), 2);

    // When the remembered route refuses, the others follow in list order, and
    // the error is still the first answer in list order.
    script.Set(0, Failure::kRefused);
    script.Set(1, Failure::kRefused);
    script.Set(2, Failure::kRefused);
    EXPECT_EQ(script.Try().error().error.Text(), "route 0 refused");
    EXPECT_EQ(script.Tries(0), 2);
    EXPECT_EQ(script.Tries(2), 1);
}

TEST(Routes, ManyItemsAtOnceFindTheWorkingRoute) {
    ScriptedRoutes script({Failure::kGone, Failure::kRefused, std::nullopt});
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int item = 0; item < 50; ++item) succeeded += script.Try().has_value();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(succeeded.load(), 16 * 50);
    EXPECT_TRUE(script.IsGone("first"));
    // The first item finds its way alone: the gone route is asked once.
    EXPECT_EQ(script.Tries(0), 1);
}

// A health check tries every route for every item, whatever the one before
// did, and keeps how each fared once a step; the item has the value of the
// first that worked.
TEST(Routes, AProbeTriesEveryRouteAndKeepsHowEachFared) {
    RouteProbe probe;
    Routes<int> routes("AlbumRequest: GetAlbum",
                       {{"first",
                         []() -> Outcome<int> {
                             return std::unexpected(CallError{Failure::kGone, Error("html")});
                         }},
                        {"second", []() -> Outcome<int> { return 2; }},
                        {"third", []() -> Outcome<int> { return 3; }},
                        {"fourth",
                         []() -> Outcome<int> {
                             return std::unexpected(CallError{Failure::kTransient, Error("reset")});
                         }}},
                       &probe);
    EXPECT_EQ(routes.Try().value(), 2);
    EXPECT_EQ(routes.Try().value(), 2);
    const auto reports = probe.Reports();
    ASSERT_EQ(reports.size(), 4u);
    std::vector<std::string> outcomes;
    for (const RouteReport& report : reports) {
        EXPECT_EQ(report.step, "AlbumRequest: GetAlbum");
        outcomes.push_back(report.route + " " + report.outcome + " " + report.error);
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"first gone html", "second answers ",
                                                  "third answers ", "fourth no answer reset"}));
}

}  // namespace
}  // namespace tunegrab::provider::kit
