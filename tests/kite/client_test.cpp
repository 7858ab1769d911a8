/*
 * Exercises the kite HTTP client over real connections to servers that run inside the test
 * process. Most tests take one path: a route is set on the fake service, the client sends a
 * request, and then the answer, its error or its body is checked, often along with what the
 * service recorded. An answer is handed out before its body is read, so a failure shows either in
 * Err, when no answer came, or in the result of the read. Later tests pass bodies to sinks, one of
 * which can also take bytes from a pipe, and the last ones set environment variables around the
 * making of a client.
 */
#include "kite/client.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "support/fake_service.h"

namespace kite {
namespace {

using ::testing::HasSubstr;
using tunegrab::testing::FakeService;
using tunegrab::testing::GeneratedByte;
using tunegrab::testing::GeneratedBytes;
using tunegrab::testing::RefusingAddress;

void Reply(httplib::Response& response, int status, const std::string& body,
           const std::string& type = "application/json") {
    response.status = status;
    response.set_content(body, type.c_str());
}

// Members are built in the order they are declared and destroyed in reverse, so the client goes
// away while its service is still there. Each test gets a fresh pair, which keeps cookies, default
// options and recorded requests from leaking into the next test.
class ClientTest : public ::testing::Test {
protected:
    FakeService service_;
    std::unique_ptr<Client> client_ = New();
};

TEST_F(ClientTest, SendsKiteUserAgentUnlessAnOptionSetsOne) {
    service_.Route("GET", "/ua",
                   [](const httplib::Request&, httplib::Response& r) { Reply(r, 200, "{}"); });
    EXPECT_FALSE(client_->Get(service_.Url("/ua")).Err.has_value());
    // The names differ in case on purpose: user-agent against the built-in User-Agent, and Referer
    // here against referer in the call below. Header names compare without regard to case, so each
    // pair has to end up as one header with the later value.
    client_->SetDefaultRequestOpts(
        {WithHeaders({{"user-agent", "Mozilla/5.0"}, {"Referer", "http://default/"}})});
    client_->Get(service_.Url("/ua"), {WithHeaders({{"referer", "http://call/"}})});

    const auto requests = service_.RequestsTo("/ua");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("User-Agent"), "kite 0.1");
    EXPECT_EQ(requests[0].Header("Accept"), "");
    EXPECT_EQ(requests[1].Header("User-Agent"), "Mozilla/5.0");
    EXPECT_EQ(requests[1].headers.count("Referer"), 1u);
    EXPECT_EQ(requests[1].Header("Referer"), "http://call/");
}

TEST_F(ClientTest, ErrorStatusIsAnAnswerUntilChecked) {
    service_.Route("GET", "/fail", [](const httplib::Request&, httplib::Response& r) {
        Reply(r, 500, R"({"name": "unused"})");
    });
    // A 500 leaves Err empty and R set. Only EnsureStatus turns the mismatch into an error, which
    // Raw then returns in place of the body.
    Response response = client_->Get(service_.Url("/fail"));
    ASSERT_TRUE(response.R.has_value());
    EXPECT_FALSE(response.Err.has_value());
    EXPECT_EQ(response.R->StatusCode, 500);

    auto body = response.EnsureStatus(200).Raw();
    ASSERT_FALSE(body.has_value());
    // The server by its name, in the words of its own status line.
    EXPECT_EQ(body.error().Text(), service_.Host() + " answered 500 Internal Server Error");
    // The check adds an error but keeps the answer, so its status and headers can still be read
    // afterwards.
    EXPECT_TRUE(response.R.has_value());

    Response refused = client_->Get(RefusingAddress());
    ASSERT_TRUE(refused.Err.has_value());
    const std::string transport_error = refused.Err->Text();
    // There is no answer to check here. Both checks must leave the first error as it is, or the
    // reason for the failed connection would be lost behind a message about a status.
    refused.EnsureStatus(200).EnsureStatus2xx();
    EXPECT_EQ(refused.Err->Text(), transport_error);
    EXPECT_FALSE(refused.R.has_value());
    EXPECT_FALSE(refused.Raw().has_value());
}

TEST(ResponseChecks, EnsureStatus2xxBoundaries) {
    for (const auto& [status, error] :
         std::vector<std::pair<int, std::string>>{{200, ""},
                                                  {204, ""},
                                                  {199, "the server answered 199"},
                                                  {304, "the server answered 304"}}) {
        // This response is made by hand with no request behind it, so the message says "the
        // server" where a host would be named. 199 lies just below the range, and 304 counts as an
        // error although HTTP does not class it as a failure.
        Response response;
        response.R.emplace().StatusCode = status;
        response.EnsureStatus2xx();
        EXPECT_EQ(response.Err ? response.Err->Text() : "", error) << status;
        EXPECT_TRUE(response.R.has_value());
    }
}

TEST_F(ClientTest, BodiesArriveAsSentWhateverTheirBytes) {
    service_.Route("GET", "/bytes", [](const httplib::Request&, httplib::Response& r) {
        // The bytes FF and FE never occur in valid UTF-8, so a step that checked or converted the
        // text would refuse or change them.
        Reply(r, 200, "\xFF\xFE not utf-8", "text/plain");
    });
    EXPECT_EQ(*client_->Get(service_.Url("/bytes")).Text(), "\xFF\xFE not utf-8");
}

TEST_F(ClientTest, RedirectLoopStopsAfterTenRequests) {
    service_.Route("GET", "/loop", [](const httplib::Request&, httplib::Response& r) {
        r.set_redirect("/loop", 302);
    });
    Response response = client_->Get(service_.Url("/loop"));
    ASSERT_TRUE(response.Err.has_value());
    EXPECT_THAT(response.Err->Text(), HasSubstr("stopped after 10 redirects"));
    EXPECT_FALSE(response.R.has_value());
    // The ten include the first request: the tenth redirect is the one not followed. Its 302 is
    // not handed out as an answer either, which is why R is empty.
    EXPECT_EQ(service_.RequestsTo("/loop").size(), 10u);
}

// Without redirects the redirect answer itself comes back, and where it
// points is not asked.
TEST_F(ClientTest, WithoutRedirectsTheRedirectIsTheAnswer) {
    service_.Route("GET", "/short", [](const httplib::Request&, httplib::Response& r) {
        r.set_redirect("/target", 302);
    });
    Response response = client_->Get(service_.Url("/short"), {WithoutRedirects()});
    // The streamed text is evaluated only when the assertion fails, so Err is not dereferenced
    // while it is empty. The other assertions that print an error rely on the same thing.
    ASSERT_FALSE(response.Err.has_value()) << response.Err->Text();
    EXPECT_EQ(response.R->StatusCode, 302);
    EXPECT_EQ(response.R->Header.Get("Location"), "/target");
    EXPECT_TRUE(service_.RequestsTo("/target").empty());
}

TEST(ClientRedirect, StoresCookiesAndKeepsCredentialsOnTheirHost) {
    FakeService service;
    FakeService elsewhere;  // reached as "localhost": another host
    service.Route("POST", "/login", [&](const httplib::Request&, httplib::Response& r) {
        r.set_header("Set-Cookie", "session=s1; Path=/");
        r.set_redirect("/home", 302);
    });
    service.Route("GET", "/home", [&](const httplib::Request&, httplib::Response& r) {
        r.set_redirect("http://localhost:" + elsewhere.Host().substr(10) + "/media", 307);
    });
    elsewhere.Route("GET", "/media", [](const httplib::Request&, httplib::Response& r) {
        Reply(r, 200, "audio", "audio/mpeg");
    });
    auto client = New();
    Cookie own;
    own.Name = "a", own.Value = "1";
    // One call makes three requests: POST /login answers 302 with a cookie, GET /home answers 307
    // to the other host, and GET /media gives the body. The URL in the answer is that of the last
    // one.
    Response response =
        client->Post(service.Url("/login"), {WithCookies({own}), WithForm({{"phone", "1"}})});
    ASSERT_FALSE(response.Err.has_value()) << response.Err->Text();
    EXPECT_EQ(*response.Text(), "audio");
    EXPECT_EQ(response.R->URL, "http://localhost:" + elsewhere.Host().substr(10) + "/media");

    const auto home = service.RequestsTo("/home");
    ASSERT_EQ(home.size(), 1u);
    EXPECT_EQ(home[0].method, "GET");  // 302 after POST fetches with GET, no body
    EXPECT_EQ(home[0].body, "");
    // The session cookie set by the login answer is already sent with the next request, so the jar
    // has to be filled between redirects and not just once the call is over.
    EXPECT_EQ(home[0].Header("Cookie"), "a=1; session=s1");
    const auto media = elsewhere.RequestsTo("/media");
    ASSERT_EQ(media.size(), 1u);
    // Neither the call's own cookie nor the session one may follow the redirect to another host,
    // since either could give a login away.
    EXPECT_EQ(media[0].Header("Cookie"), "");
}

TEST_F(ClientTest, OwnCookiesComeBeforeTheJars) {
    service_.Route("GET", "/set", [](const httplib::Request&, httplib::Response& r) {
        // Without a Path the cookie takes its default from the request: for /set that is "/", so
        // the later request to /use falls under it.
        r.set_header("Set-Cookie", "jar=x");
        Reply(r, 200, "{}");
    });
    service_.Route("GET", "/use",
                   [](const httplib::Request&, httplib::Response& r) { Reply(r, 200, "{}"); });
    EXPECT_EQ(client_->Get(service_.Url("/set")).Cookies().front().Name, "jar");
    Cookie a, b;
    a.Name = "a", a.Value = "1";
    b.Name = "b", b.Value = "2";
    client_->Get(service_.Url("/use"), {WithCookies({a, b})});
    EXPECT_EQ(service_.RequestsTo("/use").at(0).Header("Cookie"), "a=1; b=2; jar=x");
}

TEST_F(ClientTest, BodyCutShortIsAReadError) {
    service_.Route("GET", "/cut", [](const httplib::Request&, httplib::Response& r) {
        tunegrab::testing::ServeCutShort(r, std::string(100'000, 'x'), 30'000);
    });
    Response response = client_->Get(service_.Url("/cut"));
    ASSERT_TRUE(response.R.has_value());
    // The head announces 100,000 bytes and the service stops after 30,000. The head itself is in
    // order, so there is an answer with the announced length, and the error belongs to the read.
    EXPECT_EQ(response.R->ContentLength, 100'000);
    EXPECT_FALSE(response.Raw().has_value());
}

// libcurl refuses a header line past 100 KB as "out of memory": the error
// says what was too large.
TEST_F(ClientTest, AnOversizeHeaderIsNamedAsSuch) {
    service_.Route("GET", "/huge-header", [](const httplib::Request&, httplib::Response& r) {
        // 200 << 10 is 204,800 bytes, well past the limit.
        r.set_header("X-Huge", std::string(200 << 10, 'h'));
        r.set_content("body", "text/plain");
    });
    const Response response = client_->Get(service_.Url("/huge-header"));
    ASSERT_TRUE(response.Err.has_value());
    EXPECT_THAT(response.Err->Text(), HasSubstr("a header larger than the 100 KB taken"));
}

// Chunked framing wins over a Content-Length beside it (RFC 9112, 6.3): the
// body is whole, not "shorter than announced".
TEST(ClientFraming, ChunkedWinsOverAContentLength) {
    // Taken by its Content-Length, the body would be the 15 bytes after the blank line and still
    // 85 short of 100. Taken as chunks, it is one chunk of 5 bytes and the empty one that ends it.
    tunegrab::testing::RawAnswer server(
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n"
         "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
         "5\r\nhello\r\n0\r\n\r\n"});
    auto client = New();
    Response response = client->Get(server.Url("/"));
    ASSERT_TRUE(response.R.has_value()) << (response.Err ? response.Err->Text() : "");
    // -1 means that the length is not known in advance. Passing the 100 on would mislead a caller
    // who compares it with what arrives.
    EXPECT_EQ(response.R->ContentLength, -1);
    auto body = response.Raw();
    ASSERT_TRUE(body.has_value()) << body.error().Text();
    EXPECT_EQ(*body, "hello");
}

TEST(ClientTimeout, PassesDuringTheBodyRead) {
    FakeService service;
    service.Route("GET", "/slow", [](const httplib::Request&, httplib::Response& r) {
        // After the first 100 bytes the service waits 3 s, twice the timeout set below. The head
        // is there long before that, so the limit must still hold once the answer has been handed
        // out.
        tunegrab::testing::ServeWithPause(r, std::string(10'000, 'x'), 100,
                                          std::chrono::milliseconds(3'000));
    });
    BaseConfig base;
    // Long enough for the head to arrive on a loaded machine, well short of the pause.
    base.timeout = std::chrono::milliseconds(1500);
    auto client = New(base);
    Response response = client->Get(service.Url("/slow"));
    ASSERT_FALSE(response.Err.has_value()) << response.Err->Text();
    auto body = response.Raw();
    ASSERT_FALSE(body.has_value());
    EXPECT_THAT(body.error().Text(), HasSubstr("time-out"));
}

TEST_F(ClientTest, BadRequestsFailBeforeAnythingIsSent) {
    service_.Route("GET", "/x",
                   [](const httplib::Request&, httplib::Response& r) { Reply(r, 200, "{}"); });
    // A method is a single token, so the space makes it invalid. In this and the next three
    // requests the error has to come from the client itself, as the count at the end of the test
    // confirms.
    EXPECT_THAT(client_->Request("BAD METHOD", service_.Url("/x")).Err->Text(),
                HasSubstr("invalid method"));
    EXPECT_TRUE(client_->Get("http://\x01/").Err.has_value());
    EXPECT_TRUE(client_->Get("gopher://127.0.0.1/").Err.has_value());
    // CR LF inside a value would end the header line, and the rest would go out as a header of its
    // own.
    EXPECT_THAT(client_->Get(service_.Url("/x"), {WithHeaders({{"X-Evil", "a\r\nInjected: 1"}})})
                    .Err->Text(),
                HasSubstr("invalid header field value"));

    // An option can fail as well. Its error comes back in Err word for word and the request is not
    // sent.
    client_->SetDefaultRequestOpts({[](Request&) -> tunegrab::Result<> {
        return std::unexpected(tunegrab::Error("option refused"));
    }});
    Response refused = client_->Get(service_.Url("/x"));
    ASSERT_TRUE(refused.Err.has_value());
    EXPECT_EQ(refused.Err->Text(), "option refused");
    // The lock is free again: the list can be changed and requests go out.
    client_->ClearDefaultRequestOpts();
    EXPECT_FALSE(client_->Get(service_.Url("/x")).Err.has_value());
    // Just the last request arrived. A higher count would mean that one of the refused ones had
    // gone out after all.
    EXPECT_EQ(service_.Requests().size(), 1u);
}

TEST_F(ClientTest, GzipIsAskedForAndDecodedUnlessTheRequestSaysOtherwise) {
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end. Being static, the string can be used in the route without a capture.
    static const std::string kGzip(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\xab\x56\xca\x4b\xcc\x4d\x55\xb2\x52\x50\x4a"
        "\xce\xcf\x2d\x28\x4a\x2d\x2e\x4e\x4d\x51\xaa\x05\x00\x78\x53\xb5\x0a\x16\x00\x00\x00",
        42);
    service_.Route("GET", "/gz", [](const httplib::Request& q, httplib::Response& r) {
        // The answer depends on what was asked for, so a client that did not send gzip in
        // Accept-Encoding would get "plain" and fail the checks below.
        if (q.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
            r.set_header("Content-Encoding", "gzip");
            // A type the fake does not compress again on its own.
            r.set_content(kGzip, "application/octet-stream");
        } else {
            Reply(r, 200, "plain");
        }
    });
    Response decoded = client_->Get(service_.Url("/gz"));
    ASSERT_TRUE(decoded.R.has_value());
    // The client asked for gzip on its own account, so it also undoes it. The announced length
    // counts compressed bytes and says nothing about the decoded body, hence -1.
    EXPECT_TRUE(decoded.R->Uncompressed);
    EXPECT_EQ(decoded.R->ContentLength, -1);
    auto body = decoded.Raw();
    ASSERT_TRUE(body.has_value());
    EXPECT_THAT(*body, HasSubstr("compressed"));

    // Here the caller named the encoding, so the bytes come back just as they were sent and
    // decoding them is up to the caller.
    Response raw = client_->Get(service_.Url("/gz"), {WithHeaders({{"Accept-Encoding", "gzip"}})});
    EXPECT_FALSE(raw.R->Uncompressed);
    EXPECT_EQ(*raw.Raw(), kGzip);
    // A range counts bytes of the encoded form, and a piece from the middle of a gzip stream
    // cannot be decoded alone; a HEAD answer has no body at all. So gzip is asked for in neither
    // request, numbers 2 and 3 in the list below.
    client_->Get(service_.Url("/gz"), {WithHeaders({{"Range", "bytes=0-"}})});
    client_->Head(service_.Url("/gz"));
    const auto requests = service_.RequestsTo("/gz");
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].Header("Accept-Encoding"), "");
    EXPECT_EQ(requests[3].method, "HEAD");
    EXPECT_EQ(requests[3].Header("Accept-Encoding"), "");
}

// The body compressed as the encoding says: gzip, zlib-wrapped deflate, or
// bare deflate.
std::string Compressed(const std::string& body, int window_bits) {
    z_stream z{};
    // The window bits also choose the wrapping: 15 gives zlib, 15 + 16 gives gzip and -15 gives
    // bare deflate, each with a window of 2^15 bytes.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the most the output can take when it is finished in one call, so the single
    // deflate below has room to reach the end of the stream.
    std::string out(deflateBound(&z, body.size()) + 32, '\0');
    // next_in is not const unless zlib is set up that way, hence the cast; deflate only reads from
    // it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // avail_out now holds the room left over, so the difference is the length that was written.
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// A compressed body is whole only when its stream reached its end, trailer
// checked, whatever the HTTP framing around it says.
TEST_F(ClientTest, CompressedBodiesMustReachTheirOwnEnd) {
    std::string body;
    // The numbers 0 to 19999, each with a comma, make 108,890 bytes. They differ all the way
    // through, so a piece lost or doubled shows in the comparison.
    for (int i = 0; i < 20'000; ++i) body += std::to_string(i) + ",";
    const std::string gzip = Compressed(body, 15 + 16);
    std::string wrong_check = gzip;
    // A gzip trailer is 4 bytes of CRC-32 and 4 bytes of length, so size - 6 is the third byte of
    // the CRC. The data before it still decodes, and only the check can notice.
    wrong_check[wrong_check.size() - 6] ^= 0x55;  // in the CRC of the trailer
    struct Case {
        std::string what;
        std::string encoding;
        std::string sent;
        bool chunked;
        std::string error;  // empty: the body arrives whole
    };
    // Half the gzip sent with a fitting Content-Length looks complete to HTTP. Dropping the last 4
    // bytes loses just the length in the trailer, when all the data has already been decoded, and
    // still has to count as cut short.
    for (const Case& c : std::vector<Case>{
             {"gzip", "gzip", gzip, false, ""},
             {"two gzip members", "gzip", gzip + gzip, true, ""},
             {"zlib deflate", "deflate", Compressed(body, 15), false, ""},
             {"bare deflate", "deflate", Compressed(body, -15), true, ""},
             {"cut short, matching length", "gzip", gzip.substr(0, gzip.size() / 2), false,
              "the compressed body ended before its end"},
             {"cut short, chunked", "gzip", gzip.substr(0, gzip.size() - 4), true,
              "the compressed body ended before its end"},
             {"wrong check sum", "gzip", wrong_check, false, "damaged compressed body"},
             {"trailing bytes", "gzip", gzip + "junk", false, "bytes after the end"},
             {"unknown encoding", "br", "whatever", false, "unsupported content encoding \"br\""},
         }) {
        // The route holds c by reference, and c lasts for one round, so each case gets a service
        // of its own.
        FakeService service;
        service.Route("GET", "/z", [&](const httplib::Request&, httplib::Response& r) {
            r.set_header("Content-Encoding", c.encoding);
            if (!c.chunked) {
                r.set_content(c.sent, "application/octet-stream");
                return;
            }
            r.set_chunked_content_provider(
                "application/octet-stream", [&c](std::size_t offset, httplib::DataSink& sink) {
                    // The provider is called again until it says it is done, and offset is what
                    // has been sent so far. Each call writes up to 1,000 bytes; done() then sends
                    // the closing empty chunk, so the framing is complete even where the
                    // compressed data is not.
                    if (offset < c.sent.size()) {
                        sink.write(c.sent.data() + offset,
                                   std::min<std::size_t>(1000, c.sent.size() - offset));
                    } else {
                        sink.done();
                    }
                    return true;
                });
        });
        auto client = New();
        Response response = client->Get(service.Url("/z"));
        // An answer comes in each case, even for an encoding that cannot be decoded. The fault
        // must show in the read below.
        ASSERT_TRUE(response.R.has_value()) << c.what;
        auto read = response.Raw();
        if (c.error.empty()) {
            ASSERT_TRUE(read.has_value()) << c.what << ": " << read.error().Text();
            // Gzip members in a row decode to their contents in a row, so this body comes twice.
            // The case is picked by its name, so renaming it means changing this line too.
            EXPECT_EQ(*read, c.what == "two gzip members" ? body + body : body) << c.what;
        } else {
            ASSERT_FALSE(read.has_value()) << c.what;
            EXPECT_THAT(read.error().Text(), HasSubstr(c.error)) << c.what;
        }
    }
}

TEST_F(ClientTest, LargeBodiesStreamInChunks) {
    // 24 << 20 is 25,165,824 bytes.
    constexpr std::size_t kSize = 24 << 20;
    service_.Route("GET", "/big", [](const httplib::Request&, httplib::Response& r) {
        tunegrab::testing::ServeGenerated(r, kSize);
    });
    Response response = client_->Get(service_.Url("/big"));
    ASSERT_TRUE(response.R.has_value());
    EXPECT_EQ(response.R->ContentLength, static_cast<std::int64_t>(kSize));
    std::size_t position = 0;
    bool intact = true;
    auto copied = response.R->Body.CopyTo([&](std::string_view chunk) -> tunegrab::Result<> {
        // position runs on across chunks, so each byte is compared with its place in the whole
        // body. After the first mismatch the && stops short and position no longer moves; the flag
        // stays false.
        for (const char c : chunk) intact = intact && c == GeneratedByte(position++);
        return {};
    });
    ASSERT_TRUE(copied.has_value()) << copied.error().Text();
    EXPECT_EQ(*copied, static_cast<std::int64_t>(kSize));
    EXPECT_TRUE(intact);

    // A body dropped unread gives its transfer up; the client goes on.
    { Response dropped = client_->Get(service_.Url("/big")); }
    EXPECT_EQ(client_->Get(service_.Url("/big")).R->StatusCode, 200);
}

// Bodies handed to a sink on the transport's threads arrive whole and in
// order, many at once, also after part of one was read the usual way; a
// compressed one arrives decoded. The sink's failure ends its transfer
// with that failure, and the client goes on.
TEST_F(ClientTest, StreamedBodiesReachTheirSinksWhole) {
    constexpr std::size_t kSize = 3 << 20;
    service_.Route("GET", "/big", [](const httplib::Request&, httplib::Response& r) {
        tunegrab::testing::ServeGenerated(r, kSize);
    });
    std::mutex mu;
    // The threads report here instead of asserting, because a fatal assertion would only leave the
    // function it stands in. mu guards this list alone; each thread has a body of its own.
    std::vector<std::string> problems;  // one line for each body that did not arrive whole
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        // t is captured by value, as the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const auto problem = [&](const std::string& what) {
                std::lock_guard lock(mu);
                problems.push_back("body " + std::to_string(t) + ": " + what);
            };
            Response response = client_->Get(service_.Url("/big"));
            if (!response.R) return problem(response.Err ? response.Err->Text() : "no answer");
            std::string body;
            // Odd-numbered threads first read up to 1,000 bytes themselves and hand over the rest.
            // The stream has to go on exactly where that read stopped; Read may return fewer bytes
            // than asked for, so its count decides how many are kept.
            if (t % 2 == 1) {
                char start[1000];
                auto read = response.R->Body.Read(start);
                if (!read) return problem(read.error().Text());
                body.append(start, *read);
            }
            // The sink only keeps the bytes: it holds up the other transfers
            // of its transport thread while it runs.
            auto streamed =
                response.R->Body.StreamTo([&](std::string_view chunk) -> tunegrab::Result<> {
                    body.append(chunk);
                    return {};
                });
            if (!streamed) return problem(streamed.error().Text());
            if (body.size() != kSize) return problem("cut short at " + std::to_string(body.size()));
            for (std::size_t i = 0; i < body.size(); ++i) {
                if (body[i] != GeneratedByte(i)) return problem("changed at " + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // No lock is needed here: after the joins no other thread can write to the list.
    EXPECT_THAT(problems, ::testing::IsEmpty());

    Response refused = client_->Get(service_.Url("/big"));
    ASSERT_TRUE(refused.R.has_value());
    int chunks = 0;
    auto failed = refused.R->Body.StreamTo([&](std::string_view) -> tunegrab::Result<> {
        // Failing on the second chunk leaves one already taken. The final count of 2 shows that a
        // sink is not called again after it has failed; this relies on 3 MiB coming in more than
        // one chunk.
        if (++chunks == 2) return std::unexpected(tunegrab::Error("disk full"));
        return {};
    });
    ASSERT_FALSE(failed.has_value());
    EXPECT_THAT(failed.error().Text(), HasSubstr("disk full"));
    EXPECT_EQ(chunks, 2);

    static const std::string kGzip(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\xab\x56\xca\x4b\xcc\x4d\x55\xb2\x52\x50\x4a"
        "\xce\xcf\x2d\x28\x4a\x2d\x2e\x4e\x4d\x51\xaa\x05\x00\x78\x53\xb5\x0a\x16\x00\x00\x00",
        42);
    service_.Route("GET", "/gz", [](const httplib::Request&, httplib::Response& r) {
        r.set_header("Content-Encoding", "gzip");
        r.set_content(kGzip, "application/octet-stream");
    });
    Response compressed = client_->Get(service_.Url("/gz"));
    ASSERT_TRUE(compressed.R.has_value());
    std::string decoded;
    auto inflated = compressed.R->Body.StreamTo([&](std::string_view chunk) -> tunegrab::Result<> {
        decoded.append(chunk);
        return {};
    });
    ASSERT_TRUE(inflated.has_value()) << inflated.error().Text();
    EXPECT_THAT(decoded, HasSubstr("compressed"));
    // The count is of the decoded bytes the sink was given, not of the 42 that were sent.
    EXPECT_EQ(*inflated, static_cast<std::int64_t>(decoded.size()));
    EXPECT_EQ(client_->Get(service_.Url("/big")).R->StatusCode, 200);
}

// What a body streamed with a direct file gave, and which way it went.
struct Streamed {
    // What StreamTo returned: the number of bytes, or why it failed.
    tunegrab::Result<std::int64_t> result = 0;
    std::string body;
    // These two count the bytes that came each way. Together they make up the size of body, whose
    // contents show whether the two parts joined in order.
    std::int64_t through_sink = 0;
    std::int64_t through_pipe = 0;
};

// A sink that keeps the body, with a file that says it is ready once the
// sink has `ready_after` bytes and reads what it is given from the pipe, or
// fails with `take_failure`.
class KeepingSink final : public kite::BodySink {
public:
    // The sink writes its findings into out by reference, so out has to outlive it. The failure is
    // copied.
    KeepingSink(Streamed& out, std::int64_t ready_after,
                const std::optional<tunegrab::Error>& take_failure)
        : out_(out), ready_after_(ready_after), take_failure_(take_failure) {}

    // Take and TakeFromPipe append to the same string without a lock, which relies on their not
    // being called at the same time.
    tunegrab::Result<> Take(std::string_view chunk) override {
        out_.body.append(chunk);
        out_.through_sink += static_cast<std::int64_t>(chunk.size());
        return {};
    }
    std::int64_t MeanwhileEvery() const override { return 256 << 10; }
    bool HasFile() const override { return true; }
    // With ready_after 0 this holds before a single byte has come. With 1 << 20 it holds once
    // 1,048,576 bytes have gone through Take.
    tunegrab::Result<bool> FileReady() override { return out_.through_sink >= ready_after_; }
    tunegrab::Result<> TakeFromPipe(int pipe, std::int64_t bytes) override {
        // This fails before reading, so the bytes meant for the file are still in the pipe when
        // the caller gets the error.
        if (take_failure_) return std::unexpected(*take_failure_);
        std::string piece(static_cast<std::size_t>(bytes), '\0');
        // A read from a pipe may give fewer bytes than asked for, so the loop goes on until the
        // piece is full. A 0 means that the writing end is closed. The piece is added and counted
        // only when it is whole.
        for (std::size_t got = 0; got < piece.size();) {
            const ssize_t read = ::read(pipe, piece.data() + got, piece.size() - got);
            if (read <= 0) return std::unexpected(tunegrab::Error("the pipe ran dry"));
            got += static_cast<std::size_t>(read);
        }
        out_.body += piece;
        out_.through_pipe += bytes;
        return {};
    }

private:
    Streamed& out_;
    const std::int64_t ready_after_;
    const std::optional<tunegrab::Error> take_failure_;
};

// Needs an answer in R, which the callers assert first. The sink fills the body and the two counts
// through its reference while StreamTo runs, and the result is set when that returns.
Streamed StreamDirect(Response& response, std::int64_t ready_after = 0,
                      const std::optional<tunegrab::Error>& take_failure = std::nullopt) {
    Streamed out;
    KeepingSink sink(out, ready_after, take_failure);
    out.result = response.R->Body.StreamTo(sink);
    return out;
}

// A plain body of known length that waits a moment halfway: the caller's ask
// for the connection, when it comes late on a loaded machine, still finds
// the body on its way rather than already arrived.
void ServeKnownWithAPause(httplib::Response& r, std::size_t size) {
    // The true has the length announced, as against the false of the chunked route below. For 3
    // MiB the pause comes after 1,572,864 bytes, past the 1,048,576 at which the slowest file in
    // these tests is ready.
    tunegrab::testing::ServeGenerated(r, size, true, size / 2, std::chrono::milliseconds(300));
}

// A plain body of known length goes to the direct file from the connection
// once the file is ready, the part before through the sink, whole and in
// order; one that is chunked or decoded on the way goes through the sink.
TEST_F(ClientTest, PlainBodiesOfKnownLengthGoToTheDirectFileOnceItIsReady) {
    constexpr std::size_t kSize = 3 << 20;
    service_.Route("GET", "/known", [](const httplib::Request&, httplib::Response& r) {
        ServeKnownWithAPause(r, kSize);
    });
    service_.Route("GET", "/chunked", [](const httplib::Request&, httplib::Response& r) {
        tunegrab::testing::ServeGenerated(r, kSize, false);
    });
    service_.Route("GET", "/gzipped", [](const httplib::Request&, httplib::Response& r) {
        std::string packed(compressBound(kSize), '\0');
        // size goes into compress2 as the room there is and comes out as the length written, to
        // which packed is then cut. The result has the zlib wrapping that HTTP calls deflate.
        uLongf size = packed.size();
        const std::string body = GeneratedBytes(0, kSize);
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(body.data()), body.size(), 1);
        packed.resize(size);
        r.set_header("Content-Encoding", "deflate");
        r.set_content(packed, "application/octet-stream");
    });
    struct Case {
        std::string path;
        std::int64_t ready_after;
        bool direct;
    };
    for (const Case& c : std::vector<Case>{{"/known", 0, true},
                                           {"/known", 1 << 20, true},
                                           {"/chunked", 0, false},
                                           {"/gzipped", 0, false}}) {
        Response response = client_->Get(service_.Url(c.path));
        ASSERT_TRUE(response.R.has_value()) << c.path << ": " << response.Err->Text();
        const Streamed streamed = StreamDirect(response, c.ready_after);
        ASSERT_TRUE(streamed.result.has_value())
            << c.path << ": " << streamed.result.error().Text();
        EXPECT_EQ(*streamed.result, static_cast<std::int64_t>(kSize)) << c.path;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies of 3 MiB on a
        // mismatch.
        EXPECT_TRUE(streamed.body == GeneratedBytes(0, kSize)) << c.path << " " << c.ready_after;
        // Chunk sizes stand between the data on the connection, and compressed bytes are not those
        // the file should hold. Such bodies must not be moved straight from the connection, so
        // nothing of them may come through the pipe.
        EXPECT_EQ(streamed.through_pipe > 0, c.direct) << c.path << " " << c.ready_after;
        // The file is not ready until this much has passed through the sink. It may be more, as
        // bytes received before the switch go the same way.
        EXPECT_GE(streamed.through_sink, c.ready_after) << c.path;
    }
    EXPECT_EQ(client_->Get(service_.Url("/known")).R->StatusCode, 200);
}

// A body that breaks off, stalls or cannot be taken on its way to the
// direct file fails with why, and the client goes on.
TEST_F(ClientTest, DirectFileMovesFailWithTheirCause) {
    constexpr std::size_t kSize = 3 << 20;
    service_.Route("GET", "/known", [](const httplib::Request&, httplib::Response& r) {
        ServeKnownWithAPause(r, kSize);
    });
    // 3,145,728 bytes are announced and 1,048,576 sent, so 2,097,152 remain, the number in the
    // expected message below.
    service_.Route("GET", "/cut", [](const httplib::Request&, httplib::Response& r) {
        // Closed a while after the first part: its connection is handed over by then.
        tunegrab::testing::ServeCutShort(r, std::string(kSize, 'x'), 1 << 20,
                                         std::chrono::milliseconds(800));
    });
    service_.Route("GET", "/stalled", [](const httplib::Request&, httplib::Response& r) {
        // The pause of 2.5 s outlasts the stall limit of 1 s given with the requests. Those of the
        // other two routes, 0.8 s and 0.3 s, stay below it and so cannot be mistaken for a stall.
        tunegrab::testing::ServeWithPause(r, std::string(kSize, 'x'), 1 << 20,
                                          std::chrono::milliseconds(2500));
    });
    // The same words as for a body cut short on its way through libcurl.
    const std::string cut_short =
        fmt::format("transfer closed with {} bytes remaining to read", kSize - (1 << 20));
    struct Case {
        std::string path;
        std::optional<tunegrab::Error> take_failure;
        std::string cause;
    };
    for (const Case& c :
         std::vector<Case>{{"/cut", std::nullopt, cut_short},
                           {"/stalled", std::nullopt,
                            "stall limit passed: no data for 1 s while reading the body"},
                           {"/known", tunegrab::Error("disk full"), "disk full"}}) {
        Response response =
            client_->Get(service_.Url(c.path), {WithStallLimit(std::chrono::seconds(1))});
        ASSERT_TRUE(response.R.has_value()) << c.path << ": " << response.Err->Text();
        // A ready_after of 0 lets the move to the file begin as early as it can, so that the
        // failure meets the body on that way.
        const Streamed streamed = StreamDirect(response, 0, c.take_failure);
        ASSERT_FALSE(streamed.result.has_value()) << c.path;
        EXPECT_THAT(streamed.result.error().Text(), HasSubstr(c.cause));
        // Asked after each failure, since a transfer given up halfway must not block the client or
        // spoil its next request.
        EXPECT_EQ(client_->Get(service_.Url("/known")).R->StatusCode, 200) << c.path;
    }
}

TEST_F(ClientTest, ManyThreadsShareConnections) {
    service_.Route("GET", "/small", [](const httplib::Request&, httplib::Response& r) {
        Reply(r, 200, R"({"id": 1})");
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                auto body = client_->Get(service_.Url("/small")).EnsureStatusOk().Raw();
                if (!body || *body != R"({"id": 1})") ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<int> connections;
    // Each open connection has a client port of its own, so distinct ports count connections. 16
    // threads with 40 requests each send 640 in all; the bound of 32 leaves two connections for
    // each thread, far from one per request.
    for (const auto& request : service_.Requests()) connections.insert(request.remote_port);
    EXPECT_LE(connections.size(), 32u);
}

TEST(ClientTls, TrustsWhatSslCertFileNames) {
    FakeService secure(FakeService::Scheme::kHttps);
    secure.Route("GET", "/s",
                 [](const httplib::Request&, httplib::Response& r) { Reply(r, 200, "secret"); });
    const char* saved = std::getenv("SSL_CERT_FILE");
    // getenv points into the environment, which the calls below change, so the text is copied now.
    // Afterwards saved only tells whether the variable was set.
    const std::string previous = saved ? saved : "";

    ::setenv("SSL_CERT_FILE", FakeService::CertificateFile().c_str(), 1);
    // Each of the three steps makes a new client under its own setting, so none can reuse a
    // connection that an earlier one had already accepted.
    auto trusting = New();
    EXPECT_EQ(*trusting->Get(secure.Url("/s")).Text(), "secret");

    // The system's trust store knows nothing of the fake's certificate.
    ::unsetenv("SSL_CERT_FILE");
    auto untrusting = New();
    EXPECT_TRUE(untrusting->Get(secure.Url("/s")).Err.has_value());

    // A trust store that is not there is named as the one to mend.
    ::setenv("SSL_CERT_FILE", "/nonexistent/ca.pem", 1);
    auto missing = New();
    const auto failed = missing->Get(secure.Url("/s"));
    ASSERT_TRUE(failed.Err.has_value());
    EXPECT_THAT(
        failed.Err->Text(),
        HasSubstr("the trust store that SSL_CERT_FILE or SSL_CERT_DIR names cannot be read"));

    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that was not set is removed again, since an empty value is not the same as none.
    if (saved) {
        ::setenv("SSL_CERT_FILE", previous.c_str(), 1);
    } else {
        ::unsetenv("SSL_CERT_FILE");
    }
}

TEST(ClientProxy, UpperCaseHttpProxyIsUsedButNeverForLoopback) {
    FakeService proxy;
    proxy.Route("GET", ".*", [](const httplib::Request&, httplib::Response& r) {
        Reply(r, 200, "via proxy", "text/plain");
    });
    FakeService direct;
    direct.Route("GET", "/d", [](const httplib::Request&, httplib::Response& r) {
        Reply(r, 200, "direct", "text/plain");
    });
    ::setenv("HTTP_PROXY", proxy.Url("").c_str(), 1);
    // The variable is unset right after this, yet the requests below still go through the proxy:
    // the client has to take the setting when it is made.
    auto client = New();
    ::unsetenv("HTTP_PROXY");

    // Names under .example are reserved and lead to no real host, so the answer can only have come
    // from the proxy. A proxy is given the full address in the request line, which the recorded
    // target shows.
    EXPECT_EQ(*client->Get("http://music.example/song?id=1").Text(), "via proxy");
    EXPECT_EQ(proxy.Requests().at(0).target, "http://music.example/song?id=1");
    EXPECT_EQ(*client->Get(direct.Url("/d")).Text(), "direct");
    // Still 1: the request to the loopback address went straight to its service.
    EXPECT_EQ(proxy.Requests().size(), 1u);

    // A proxy that cannot be reached is named as the proxy.
    ::setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
    auto unreachable = New();
    ::unsetenv("HTTP_PROXY");
    // Nothing is expected to listen on port 1, so the connection to the proxy fails. The error has
    // to name the proxy, or it would seem that the music host was down.
    const Response failed = unreachable->Get("http://music.example/song?id=1");
    ASSERT_TRUE(failed.Err.has_value());
    EXPECT_THAT(failed.Err->Text(), HasSubstr("through the proxy http://127.0.0.1:1: "));
}

}  // namespace
}  // namespace kite
