// Requests that fail for a passing reason are sent again after a growing
// wait; the server's own refusals stand; every time-out names its phase.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "kite/client.h"
#include "support/fake_service.h"

namespace kite {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tunegrab::testing::FakeService;

// Gives tests a client whose retries wait about a millisecond, and collects a notice for each
// retry. The callback holds a pointer to the fixture, so a client must not outlive it.
class RetryTest : public ::testing::Test {
protected:
    std::unique_ptr<Client> ClientWithRetries(int attempts) {
        BaseConfig base;
        base.retry.attempts = attempts;
        base.retry.base_delay = std::chrono::milliseconds(1);
        base.retry.on_retry = [this](const RetryNotice& notice) {
            std::lock_guard lock(mu_);
            notices_.push_back(notice);
        };
        return New(std::move(base));
    }

    FakeService service_;
    std::mutex mu_;
    std::vector<RetryNotice> notices_;
};

TEST_F(RetryTest, PassingFailuresAreRetriedAndTheServersRefusalsAreNot) {
    struct Case {
        std::vector<int> answers;  // in turn; the last one repeats
        int attempts;
        int final_status;
        std::size_t requests;
    };
    for (const Case& c : std::vector<Case>{
             {{503, 502, 200}, 3, 200, 3},
             {{500}, 3, 500, 4},  // gives up with the last answer
             {{429, 200}, 3, 200, 2},
             {{404}, 3, 404, 1},
             {{403}, 3, 403, 1},
             {{503, 200}, 0, 503, 1},  // -retries 0
             {{599, 200}, 3, 200, 2},
             {{600}, 3, 600, 1},  // beyond the server errors: the server's word
         }) {
        FakeService service;
        std::atomic<std::size_t> served = 0;
        service.Route("GET", "/x", [&](const httplib::Request&, httplib::Response& r) {
            const std::size_t turn = served++;
            r.status = c.answers[std::min(turn, c.answers.size() - 1)];
            r.set_content("{}", "application/json");
        });
        notices_.clear();
        const Response response = ClientWithRetries(c.attempts)->Get(service.Url("/x"));
        ASSERT_TRUE(response.R.has_value()) << c.answers[0];
        EXPECT_EQ(response.R->StatusCode, c.final_status) << c.answers[0];
        EXPECT_EQ(served.load(), c.requests) << c.answers[0];
        ASSERT_EQ(notices_.size(), c.requests - 1) << c.answers[0];
        if (!notices_.empty()) {
            EXPECT_EQ(notices_[0].attempt, 1);
            EXPECT_EQ(notices_[0].attempts, c.attempts);
            EXPECT_EQ(notices_[0].what, "GET 127.0.0.1/x");
            EXPECT_THAT(notices_[0].cause,
                        HasSubstr("the server answered " + std::to_string(c.answers[0])));
        }
    }
}

TEST_F(RetryTest, ARefusedConnectionIsRetriedAndStaysTransient) {
    const Response response = ClientWithRetries(2)->Get(tunegrab::testing::RefusingAddress());
    ASSERT_TRUE(response.Err.has_value());
    // Running out of retries does not turn a passing failure into a lasting one; the caller can
    // still tell them apart.
    EXPECT_TRUE(response.Transient);
    ASSERT_EQ(notices_.size(), 2u);
    EXPECT_THAT(notices_[1].cause, HasSubstr("Couldn't connect"));
}

// A retried call is named by its method, host and path; its query, which
// may carry a session key, is in no notice, and its error hides the key.
TEST_F(RetryTest, ARetryNamesTheCallWithoutItsQueryOrSecrets) {
    const std::string refusing = tunegrab::testing::RefusingAddress();
    const Response response = ClientWithRetries(1)->Get(
        refusing + R"(cgi-bin/musicu.fcg?data={"comm":{"authst":"Q_H_L_secret"}}&ct=24)");
    ASSERT_TRUE(response.Err.has_value());
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].what, "GET 127.0.0.1/cgi-bin/musicu.fcg");
    EXPECT_THAT(notices_[0].cause, Not(HasSubstr("musicu")));
    EXPECT_THAT(notices_[0].cause, HasSubstr("Couldn't connect"));
    EXPECT_THAT(response.Err->Text(), Not(HasSubstr("Q_H_L_secret")));
    EXPECT_THAT(response.Err->Text(), HasSubstr(R"("authst":"…")"));
}

// A server that refused every attempt of one request is not there: other
// requests to it in the same run fail at once with the same cause, while
// other servers are asked as ever.
TEST_F(RetryTest, AServerThatRefusedEveryAttemptIsNotTriedAgain) {
    // One client makes all three requests. The paths are joined straight onto the address, which
    // therefore has to end in a slash.
    auto client = ClientWithRetries(2);
    const std::string refusing = tunegrab::testing::RefusingAddress();
    const Response first = client->Get(refusing + "first");
    ASSERT_TRUE(first.Err.has_value());
    EXPECT_TRUE(first.NoServer);
    ASSERT_EQ(notices_.size(), 2u);

    // Method and path both differ from the first request, so what is remembered is the server and
    // not the route.
    const Response second = client->Post(refusing + "other/route");
    ASSERT_TRUE(second.Err.has_value());
    EXPECT_EQ(notices_.size(), 2u);  // no retry, no wait
    // The cause comes from the first request, but the address in the text is the one asked for
    // now.
    EXPECT_THAT(second.Err->Text(), HasSubstr(refusing + "other/route"));
    EXPECT_THAT(second.Err->Text(), HasSubstr("Couldn't connect"));
    EXPECT_THAT(second.Err->Text(), HasSubstr("not tried again"));

    service_.Route("GET", "/fine", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("ok", "text/plain");
    });
    const Response elsewhere = client->Get(service_.Url("/fine"));
    ASSERT_TRUE(elsewhere.R.has_value());
    EXPECT_EQ(elsewhere.R->StatusCode, 200);
}

// The wait doubles with each attempt and is then spread by up to a quarter either way: 750 to 1250
// ms, 1500 to 2500, 3000 to 5000. A readable Retry-After replaces that wait, cut to longest_wait.
// The fixed seed gives the same random numbers on each run.
TEST(RetryDelay, GrowsFromTheBaseAndHonoursRetryAfterUpToItsLimit) {
    RetryPolicy policy;
    policy.base_delay = std::chrono::milliseconds(1000);
    policy.longest_wait = std::chrono::milliseconds(60'000);
    std::mt19937_64 random(7);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const auto delay = RetryDelay(policy, attempt, nullptr, random).count();
        const auto expected = 1000 << (attempt - 1);
        EXPECT_GE(delay, expected * 3 / 4) << attempt;
        EXPECT_LE(delay, expected * 5 / 4) << attempt;
    }
    Headers header;
    header.Set("Retry-After", "7");
    EXPECT_EQ(RetryDelay(policy, 1, &header, random), std::chrono::seconds(7));
    header.Set("Retry-After", "3600");
    EXPECT_EQ(RetryDelay(policy, 1, &header, random), std::chrono::seconds(60));
    // Retry-After may also be a date; one this far ahead is cut to the limit just as 3600 seconds
    // is.
    header.Set("Retry-After", "Fri, 01 Jan 2100 00:00:00 GMT");
    EXPECT_EQ(RetryDelay(policy, 1, &header, random), std::chrono::seconds(60));
    header.Set("Retry-After", "Thu, 01 Jan 1970 00:00:00 GMT");  // passed: at once
    EXPECT_EQ(RetryDelay(policy, 1, &header, random), std::chrono::seconds(0));
    header.Set("Retry-After", "soon");
    // An unreadable header is ignored, and the first attempt's usual wait applies, at most 1250
    // ms.
    EXPECT_LE(RetryDelay(policy, 1, &header, random).count(), 1250);
}

TEST(TimeOuts, NameThePhaseThatRanOut) {
    // A listener whose backlog is full: further connections are never made.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind picks a free one and getsockname below reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 8; ++i) {
        // These sockets do not block, since a connect that waited for a place in the full queue
        // would hold up the test itself. Nothing accepts them, so they keep their places.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
        fillers.push_back(filler);
    }
    BaseConfig base;
    base.transport = TransportSettings{};
    base.transport->connect_timeout = std::chrono::milliseconds(300);
    const Response connecting =
        New(base)->Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    // The sockets may only close after the request has ended; closed sooner, they could make room
    // in the queue and let it connect.
    for (const int fd : fillers) ::close(fd);
    ::close(listener);
    ASSERT_TRUE(connecting.Err.has_value());
    EXPECT_THAT(connecting.Err->Text(), HasSubstr("connect time-out passed while connecting"));

    // A body that stops: with a stall limit, that is what ends it.
    FakeService service;
    // The 3 s pause must outlast the 1 s stall limit, or the body would simply go on.
    service.Route("GET", "/stops", [](const httplib::Request&, httplib::Response& r) {
        tunegrab::testing::ServeWithPause(r, std::string(10'000, 'x'), 100,
                                          std::chrono::milliseconds(3'000));
    });
    auto client = New();
    Response stalled =
        client->Get(service.Url("/stops"), {WithStallLimit(std::chrono::seconds(1))});
    // The head arrived in time, so Get succeeds; the limit stays in force and fails the later
    // reading of the body.
    ASSERT_FALSE(stalled.Err.has_value());
    auto body = stalled.Raw();
    ASSERT_FALSE(body.has_value());
    EXPECT_THAT(body.error().Text(),
                HasSubstr("stall limit passed: no data for 1 s while reading the body"));
}

// Header lines are no progress: a head that comes a line every 300 ms, for
// ever, ends at the stall limit like a body that stops.
TEST(StallLimit, AHeadThatDribblesEndsAtTheLimit) {
    // At most 20 lines (6 s), so that the test ends whatever happens.
    std::vector<std::string> head = {"HTTP/1.1 200 OK\r\n"};
    // No blank line is ever added, so the head never ends. Each gap of 300 ms is well below the 1
    // s limit, which means a limit that started again with every line would not pass while lines
    // still came.
    for (int line = 0; line < 20; ++line)
        head.push_back("X-Line-" + std::to_string(line) + ": x\r\n");
    tunegrab::testing::RawAnswer server(head, std::chrono::milliseconds(300));
    auto client = New();
    const Response response =
        client->Get(server.Url("/"), {WithStallLimit(std::chrono::seconds(1))});
    // Unlike the stalled body, this fails in Get itself, as there is no complete head to return.
    ASSERT_TRUE(response.Err.has_value());
    EXPECT_THAT(response.Err->Text(), HasSubstr("stall limit passed: no data for 1 s"));
}

}  // namespace
}  // namespace kite
