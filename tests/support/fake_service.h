// Loopback fake services for tests: an HTTP or HTTPS server on an ephemeral
// port of 127.0.0.1 whose routes the test writes, and which records every
// request it receives so that tests can assert on what was sent.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tunegrab::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string target;  // path and query as sent
    httplib::Headers headers;
    std::string body;
    int remote_port = -1;  // tells connections apart

    std::string Header(const std::string& name) const;
};

class FakeService {
public:
    enum class Scheme { kHttp, kHttps };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit FakeService(Scheme scheme = Scheme::kHttp);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Stops serving and waits for the handlers at work; the destructor does
    // it too, but an owner whose handlers read its own state stops first.
    void Stop();

    // "127.0.0.1:PORT", as the host settings take it.
    std::string Host() const;
    // The scheme and host followed by the path (and query).
    std::string Url(std::string_view path) const;

    // Routes requests whose path matches the pattern (a regular expression)
    // to the handler. Call before the requests are sent.
    void Route(const std::string& method, const std::string& pattern, Handler handler);

    // Routes POST requests to the handler with their body and form fields
    // read without the size limit that the server puts on forms otherwise.
    // (The recorded request then has no body.)
    void RouteLargePost(const std::string& pattern, Handler handler);

    std::vector<RecordedRequest> Requests() const;
    // Drops what was recorded so far, for users that send requests for hours.
    void ForgetRequests();
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;

    // The PEM file that holds the certificate every HTTPS fake presents; a
    // client that trusts it (SSL_CERT_FILE) can talk to them.
    static const std::string& CertificateFile();

private:
    const Scheme scheme_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::atomic<bool> listen_ended_{false};
    std::thread thread_;
    mutable std::mutex mu_;
    std::vector<RecordedRequest> requests_;
};

// A loopback listener that answers every request with a TCP reset: a peer
// that breaks off without a word.
class ResettingService {
public:
    ResettingService();
    ~ResettingService();
    ResettingService(const ResettingService&) = delete;
    ResettingService& operator=(const ResettingService&) = delete;

    std::string Url(std::string_view path) const;

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Ready-made answers and faults.

// Sends the body with an announced length, but only `sent` bytes of it,
// then (after `pause`, a stall) drops the connection.
// An address of a loopback port on which nothing listens: bound for a
// moment, never listened on, so connections to it are refused.
std::string RefusingAddress();

// A loopback server of one connection that answers with whatever bytes the
// test writes, in pieces with pauses between them: for answers no HTTP
// library would send (a head that dribbles, framing that contradicts
// itself).
class RawAnswer {
public:
    // Each piece goes out `pause` after the one before.
    RawAnswer(std::vector<std::string> pieces, std::chrono::milliseconds pause = {});
    ~RawAnswer();
    RawAnswer(const RawAnswer&) = delete;
    RawAnswer& operator=(const RawAnswer&) = delete;

    std::string Url(std::string_view path) const;

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

void ServeCutShort(httplib::Response& response, std::string body, std::size_t sent,
                   std::chrono::milliseconds pause = {});
// Sends `first` bytes of the body, then waits `pause` before the rest.
void ServeWithPause(httplib::Response& response, std::string body, std::size_t first,
                    std::chrono::milliseconds pause);
// Sends the body with its length at about `bytes_per_second`.
void ServePaced(httplib::Response& response, std::string body, std::size_t bytes_per_second);
// Sends `total` bytes of a repeating pattern (silent MP3 frames), in chunks,
// with its length, waiting `pause` after the first `pause_after` bytes.
// Without the announced length, the body goes out chunked.
void ServeGenerated(httplib::Response& response, std::size_t total, bool announce_length = true,
                    std::size_t pause_after = 0, std::chrono::milliseconds pause = {});
// The byte that ServeGenerated sends at the position.
char GeneratedByte(std::size_t position);
// The `count` bytes that ServeGenerated sends from `from` on.
std::string GeneratedBytes(std::size_t from, std::size_t count);

}  // namespace tunegrab::testing
