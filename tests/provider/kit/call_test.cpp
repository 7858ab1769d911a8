/*
 * Checks how Call turns one HTTP exchange into either a decoded answer or an error that pairs a
 * text with a failure kind. A Step supplies the names used in messages and the tests that pick out
 * an empty answer or a call the service has dropped. The answer type joins a status record with a
 * payload, and both list their JSON keys through JsonFields. The fixture runs a fake service and a
 * real client: a test first sets the route, then makes the call, then reads the answer or the
 * error.
 */
#include "provider/kit/call.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kite/client.h"
#include "provider/kit/envelope.h"
#include "support/capture_writer.h"
#include "support/fake_service.h"

namespace tunegrab::provider::kit {
namespace {

using ::testing::HasSubstr;

struct TestStatus {
    using StatusRecord = TestStatus;
    // Starts at 0, which Succeeded rejects, so an untouched record never counts as a success.
    std::int64_t Code = 0;
    std::string Msg;

    // This is the code inside the body, apart from the HTTP status: a 200 response carrying
    // {"code":404} still fails here.
    bool Succeeded() const { return Code == 200; }
    // Forms the tail of the status error, so code 404 with msg "no such album" ends the text with
    // "404: no such album".
    std::string Text() const { return fmt::format("{}: {}", Code, Msg); }

    // A friend found by argument-dependent lookup: the type_identity tag names the type, so no
    // object is needed to ask for its fields.
    friend constexpr auto JsonFields(std::type_identity<TestStatus>) {
        return std::tuple{utils::JsonField("code", &TestStatus::Code),
                          utils::JsonField("msg", &TestStatus::Msg)};
    }
};

// Read from the body's "data" key, while the status fields sit beside it at the top level.
struct Album {
    std::string Name;
    std::vector<std::string> Songs;

    friend constexpr auto JsonFields(std::type_identity<Album>) {
        return std::tuple{utils::JsonField("name", &Album::Name),
                          utils::JsonField("songs", &Album::Songs)};
    }
};

using AlbumAnswer = Envelope<TestStatus, Album>;

constexpr Step<AlbumAnswer> kGetAlbum{
    .request = "AlbumRequest",
    .name = "GetAlbum",
    .empty = [](const AlbumAnswer& answer) { return answer.Data.Songs.empty(); },
    .empty_error = "empty album data",
    .dead =
        [](const nlohmann::json& json) {
            // The object check must come first, because value() throws on an array or a plain
            // string. A missing message yields "" and does not match.
            return json.is_object() && json.value("message", "") == "dead call";
        }};

class CallTest : public ::testing::Test {
protected:
    void Serve(int status, std::string body, std::string type = "application/json") {
        // Captures by copy, since the handler runs at request time, after Serve has returned and
        // its parameters are gone.
        service_.Route("GET", "/album", [=](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            r.set_content(body, type);
        });
    }

    // The answer is left in answer_ for the test to read. EnsureStatus makes an HTTP status other
    // than 200 a failure of the exchange.
    Outcome<> CallAlbum(const Step<AlbumAnswer>& step = kGetAlbum) {
        return Call(
            step, [&] { return client_->Get(service_.Url("/album")).EnsureStatus(200); }, answer_);
    }

    // Declared ahead of the client and so destroyed after it.
    testing::FakeService service_;
    std::unique_ptr<kite::Client> client_ = kite::New();
    AlbumAnswer answer_;
};

TEST_F(CallTest, DecodesAnAnswerAndLogsTheSendLineFirst) {
    testing::CapturedDefaultLog log;
    scribe::SetLevel(scribe::LevelDebug);
    Serve(200, R"({"code":200,"data":{"name":"A","songs":["x","y"]}})");
    ASSERT_TRUE(CallAlbum().has_value());
    EXPECT_EQ(answer_.Data.Name, "A");
    EXPECT_EQ(answer_.Data.Songs.size(), 2u);
    EXPECT_THAT(log.writer().All(), HasSubstr("AlbumRequest: send GetAlbum api request\n"));

    // The extra argument is appended as ": 7". The newline in both expected lines keeps the plain
    // form from matching the longer one.
    ASSERT_TRUE(Call(
                    kGetAlbum, [&] { return client_->Get(service_.Url("/album")); }, answer_, "7")
                    .has_value());
    EXPECT_THAT(log.writer().All(), HasSubstr("AlbumRequest: send GetAlbum api request: 7\n"));
}

TEST_F(CallTest, ReadsTheFirstValueLeniently) {
    // Neither the unknown key "other" nor the text after the closing brace spoils the decoding.
    Serve(200, R"({"code":200,"data":{"name":"a","songs":["x"],"other":1}} garbage)");
    ASSERT_TRUE(CallAlbum().has_value());
    EXPECT_EQ(answer_.Data.Name, "a");
}

TEST_F(CallTest, EachFailureHasItsTextAndKind) {
    struct Case {
        int status;
        std::string body;
        std::string type;
        std::string error;  // the start of the error's text
        Failure kind;
    };
    // The kind does not follow the body's code: code 500 within an HTTP 200 is kRefused, while
    // HTTP 500 is kTransient. A body that is not JSON, even an empty one, counts as kGone, but
    // JSON of the wrong shape is kRefused.
    const std::vector<Case> cases = {
        {200, R"({"code":404,"msg":"no such album"})", "application/json",
         "AlbumRequest: GetAlbum api status error: 404: no such album", Failure::kRefused},
        // A failing status wins over data of another shape.
        {200, R"({"code":500,"msg":"x","data":[]})", "application/json",
         "AlbumRequest: GetAlbum api status error: 500: x", Failure::kRefused},
        {200, R"({"code":200,"data":[]})", "application/json",
         "AlbumRequest: GetAlbum api request error: json: field \"data\"", Failure::kRefused},
        {200, R"({"code":"200"})", "application/json",
         "AlbumRequest: GetAlbum api request error: json: field \"code\"", Failure::kRefused},
        {200, R"({"code":200,"data":{"songs":[]}})", "application/json",
         "AlbumRequest: empty album data", Failure::kRefused},
        {200, "<html>moved</html>", "text/html",
         "AlbumRequest: GetAlbum api request error: json:", Failure::kGone},
        {200, "", "application/json",
         "AlbumRequest: GetAlbum api request error: json:", Failure::kGone},
        {200, R"({"success":false,"message":"dead call"})", "application/json",
         "AlbumRequest: GetAlbum api request error: the service no longer answers this call",
         Failure::kGone},
        {404, "{}", "application/json",
         "AlbumRequest: GetAlbum api request error: " + service_.Host() + " answered 404 Not Found",
         Failure::kGone},
        {410, "{}", "application/json",
         "AlbumRequest: GetAlbum api request error: " + service_.Host() + " answered 410 Gone",
         Failure::kGone},
        {403, "{}", "application/json",
         "AlbumRequest: GetAlbum api request error: " + service_.Host() + " answered 403 Forbidden",
         Failure::kRefused},
        {429, "{}", "application/json",
         "AlbumRequest: GetAlbum api request error: " + service_.Host() + " answered 429",
         Failure::kTransient},
        {500, "{}", "application/json",
         "AlbumRequest: GetAlbum api request error: " + service_.Host() + " answered 500",
         Failure::kTransient},
        {503, "{}", "application/json",
         "AlbumRequest: GetAlbum api request error: " + service_.Host() + " answered 503",
         Failure::kTransient},
    };
    // One route serves the whole table: /case/3 captures "3" in matches[1] and answers with
    // cases[3]. It holds the table by reference, so requests must end before the test does.
    service_.Route("GET", R"(/case/(\d+))", [&](const httplib::Request& q, httplib::Response& r) {
        const Case& c = cases.at(std::stoul(q.matches[1]));
        r.status = c.status;
        r.set_content(c.body, c.type);
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string address = service_.Url("/case/" + std::to_string(i));
        // Fresh for each case, so songs decoded earlier cannot hide an empty answer later.
        AlbumAnswer answer;
        const auto outcome = Call(
            kGetAlbum, [&] { return client_->Get(address).EnsureStatus(200); }, answer);
        ASSERT_FALSE(outcome.has_value()) << c.body;
        // Only the start is compared, as the JSON parser's own wording may follow it.
        EXPECT_THAT(outcome.error().error.Text(), ::testing::StartsWith(c.error)) << c.body;
        EXPECT_EQ(FailureName(outcome.error().kind), FailureName(c.kind)) << c.body;
    }
}

TEST_F(CallTest, ANoAnswerIsTransientAndAnUnwrappedStepPassesTheCauseOn) {
    testing::ResettingService resetting;
    // With wrapping off, a failed exchange keeps its own text, without the "AlbumRequest" prefix.
    constexpr Step<AlbumAnswer> kInfo{
        .request = "AlbumRequest", .name = "GetAlbumInfo", .wrap_exchange_error = false};
    AlbumAnswer answer;
    const auto outcome = Call(
        kInfo, [&] { return client_->Get(resetting.Url("/album")); }, answer);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, Failure::kTransient);
    EXPECT_THAT(outcome.error().error.Text(), ::testing::Not(HasSubstr("AlbumRequest")));

    // A status failure is worded the same either way.
    Serve(200, R"({"code":1,"msg":"m"})");
    EXPECT_EQ(CallAlbum(kInfo).error().error.Text(),
              "AlbumRequest: GetAlbumInfo api status error: 1: m");
}

TEST_F(CallTest, TheOutcomeConvertsToAResultWithTheSameError) {
    Serve(200, R"({"code":7,"msg":"no"})");
    // Needs an implicit conversion from Outcome. The text is then read straight from error(),
    // where an Outcome keeps it in error().error beside the kind.
    const Result<> result = CallAlbum();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().Text(), "AlbumRequest: GetAlbum api status error: 7: no");
}

}  // namespace
}  // namespace tunegrab::provider::kit
