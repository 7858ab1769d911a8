/*
 * Runs real servers on loopback ports that the system picks, so that tests can drive a client
 * through good and bad connections. FakeService wraps cpp-httplib: its constructor binds, widens
 * the backlog and starts the listening thread, requests are recorded under mu_ before they are
 * routed, and Stop ends the thread. ResettingService and RawAnswer work on bare sockets, for
 * resets and byte-exact answers an HTTP library would not give. The Serve functions attach content
 * providers that the library calls with a growing offset, to cut, stall, pace or generate a body.
 */
#include "support/fake_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "kite/value.h"
#include "support/audio.h"

namespace tunegrab::testing {
namespace {

// Paths of the two PEM files, not their contents.
struct CertificateFiles {
    std::string certificate;
    std::string key;
};

// The certificate is passed as issuer and as subject because it signs itself. X509_add_ext stores
// a copy, so the extension made here is still ours to free.
void AddExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error("certificate extension failed");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A self-signed certificate for 127.0.0.1 and localhost, made once per test
// process in a directory of its own.
CertificateFiles MakeCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (key == nullptr || certificate == nullptr) throw std::runtime_error("key generation failed");
    // Versions count from zero: 2 means X.509 v3, the one that has extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("fake service"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // The signature covers the fields and extensions set above, so it comes after them.
    X509_sign(certificate, key, EVP_sha256());

    // The process id keeps test processes that run side by side out of each other's files.
    const auto directory = std::filesystem::temp_directory_path() /
                           ("tunegrab-fake-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    CertificateFiles files{(directory / "certificate.pem").string(),
                           (directory / "key.pem").string()};
    FILE* out = std::fopen(files.certificate.c_str(), "w");
    PEM_write_X509(out, certificate);
    std::fclose(out);
    out = std::fopen(files.key.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
    // The handler can capture nothing, so it builds the path again from the process id. With the
    // error code given, a failed removal does not throw at exit.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("tunegrab-fake-tls-" + std::to_string(::getpid())),
                                    ignored);
    });
    return files;
}

// Made at the first call and kept for the process; concurrent first calls wait for the same one.
// Runs that use plain HTTP alone make no certificate.
const CertificateFiles& Certificate() {
    static const CertificateFiles files = MakeCertificate();
    return files;
}

// cpp-httplib listens with a backlog of 5, fixed inside its library: a
// client that opens 16 connections at once overflows it, the kernel drops
// the extra SYNs and the client sends them again a second later, a stall no
// real service shows. Listening again on the same socket widens the backlog.
void WidenBacklog(int port) {
    // The library does not hand out its socket, so it is looked up among the process's open
    // descriptors. With the error code given, a system without /proc yields an empty walk and the
    // backlog stays as it was.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // Descriptors that are not listening sockets drop out at the first test, and the port then
        // picks ours among the listeners.
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port) {
            ::listen(fd, SOMAXCONN);
            return;
        }
    }
}

}  // namespace

// A header that is absent reads the same as one that is empty.
std::string RecordedRequest::Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

const std::string& FakeService::CertificateFile() { return Certificate().certificate; }

FakeService::FakeService(Scheme scheme) : scheme_(scheme) {
    if (scheme == Scheme::kHttps) {
        server_ = std::make_unique<httplib::SSLServer>(Certificate().certificate.c_str(),
                                                       Certificate().key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // Enough workers for every concurrent client of a test, and connections
    // kept for as long as the clients keep them.
    server_->new_task_queue = [] { return new httplib::ThreadPool(40); };
    server_->set_keep_alive_max_count(1'000'000);
    // An idle connection holds up the fake's shutdown this long, so clients
    // go before their fakes.
    server_->set_keep_alive_timeout(5);
    server_->set_tcp_nodelay(true);
    // Unhandled lets the routing go on after the recording. A request is thus on record before its
    // handler runs, even if that handler stalls or no route matches.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        RecordedRequest recorded{request.method,  request.path, request.target,
                                 request.headers, request.body, request.remote_port};
        std::lock_guard lock(mu_);
        requests_.push_back(std::move(recorded));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake service could not bind");
    WidenBacklog(port_);
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Without this flag, Stop would wait for ever for a server whose listening had already
        // ended.
        listen_ended_ = true;
    });
    // The socket listens from the bind on; early connections wait in its backlog.
}

FakeService::~FakeService() { Stop(); }

void FakeService::Stop() {
    // A stop that comes before the server runs does nothing, and the server
    // would then listen for ever: a fake that a test never used can be
    // stopped that soon.
    while (!server_->is_running() && !listen_ended_) std::this_thread::yield();
    server_->stop();
    // The check lets Stop be called twice, as happens when an owner stops the service before its
    // destructor does.
    if (thread_.joinable()) thread_.join();
}

std::string FakeService::Host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string FakeService::Url(std::string_view path) const {
    return std::string(scheme_ == Scheme::kHttps ? "https://" : "http://") + Host() +
           std::string(path);
}

// The pattern is a regular expression. The server already runs, so a request that comes before its
// route is added gets 404. An unknown method fails the test without ending it, and adds no route.
void FakeService::Route(const std::string& method, const std::string& pattern, Handler handler) {
    if (method == "GET") {
        server_->Get(pattern, std::move(handler));
    } else if (method == "POST") {
        server_->Post(pattern, std::move(handler));
    } else if (method == "PUT") {
        server_->Put(pattern, std::move(handler));
    } else if (method == "DELETE") {
        server_->Delete(pattern, std::move(handler));
    } else if (method == "PATCH") {
        server_->Patch(pattern, std::move(handler));
    } else if (method == "OPTIONS") {
        server_->Options(pattern, std::move(handler));
    } else {
        ADD_FAILURE() << "the fake service cannot route " << method;
    }
}

// cpp-httplib limits the size of the form bodies it parses for ordinary handlers. With a content
// reader the body is collected here piece by piece and its form fields are parsed here, so the
// handler sees a copy of the request with body and params filled in. Fields join the parameters of
// the query string, and a repeated name keeps its values.
void FakeService::RouteLargePost(const std::string& pattern, Handler handler) {
    server_->Post(pattern, [handler = std::move(handler)](const httplib::Request& request,
                                                          httplib::Response& response,
                                                          const httplib::ContentReader& reader) {
        httplib::Request whole = request;
        reader([&](const char* data, std::size_t length) {
            whole.body.append(data, length);
            return true;
        });
        for (const auto& [key, values] : kite::ParseQuery(whole.body)) {
            for (const auto& value : values) whole.params.emplace(key, value);
        }
        handler(whole, response);
    });
}

std::vector<RecordedRequest> FakeService::Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

void FakeService::ForgetRequests() {
    std::lock_guard lock(mu_);
    requests_.clear();
}

// The path is compared whole and without the query string, which is in target.
std::vector<RecordedRequest> FakeService::RequestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (auto& request : Requests()) {
        if (request.path == path) matching.push_back(std::move(request));
    }
    return matching;
}

// The port is left at zero, so the system picks one and getsockname reads it back. A throw here
// skips the destructor, so the listener is closed first.
ResettingService::ResettingService() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 128) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("resetting service could not listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            // Wakes every 50 ms to look at stopping_, since nothing else would end the wait when
            // no client comes.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            // Let the request arrive first, so that the client is waiting
            // for its answer when the reset comes.
            pollfd request{connection, POLLIN, 0};
            char discarded[4096];
            if (::poll(&request, 1, 1000) > 0)
                (void)::read(connection, discarded, sizeof discarded);
            // Lingering switched on with a time of zero makes close send a reset instead of the
            // normal end of a connection.
            const linger abort_on_close{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
            ::close(connection);
        }
    });
}

ResettingService::~ResettingService() {
    stopping_ = true;
    // The thread ends before the listener is closed, so it cannot poll a descriptor that is gone
    // or reused.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string ResettingService::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Announces the whole length but stops early. With a body of 1000 bytes and sent at 500, the first
// call writes 500 bytes, the second comes with offset 500, waits and ends the connection. For a
// cut, sent must be less than the body's size.
void ServeCutShort(httplib::Response& response, std::string body, std::size_t sent,
                   std::chrono::milliseconds pause) {
    // Read before the capture below moves the body away.
    const std::size_t length = body.size();
    response.set_content_provider(length, "application/octet-stream",
                                  [body = std::move(body), sent, pause](
                                      std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset >= sent) {
                                          std::this_thread::sleep_for(pause);
                                          return false;  // drops the connection
                                      }
                                      sink.write(body.data() + offset, sent - offset);
                                      return true;
                                  });
}

// The first write ends exactly at first, so the next call finds offset equal to it and sleeps
// before the rest: 1000 bytes with first at 100 go out as 100, the pause, 900. A first of 0 pauses
// before the whole body; it must not exceed the body's size.
void ServeWithPause(httplib::Response& response, std::string body, std::size_t first,
                    std::chrono::milliseconds pause) {
    const std::size_t length = body.size();
    response.set_content_provider(length, "application/octet-stream",
                                  [body = std::move(body), first, pause](
                                      std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset == first) std::this_thread::sleep_for(pause);
                                      const std::size_t end = offset < first ? first : body.size();
                                      return sink.write(body.data() + offset, end - offset);
                                  });
}

void ServePaced(httplib::Response& response, std::string body, std::size_t bytes_per_second) {
    const std::size_t length = body.size();
    // A twentieth of a second's bytes goes out after each 50 ms sleep: 4 MiB a second makes chunks
    // of 209715 bytes. The minimum of 1 keeps very low rates moving.
    const std::size_t chunk = std::max<std::size_t>(bytes_per_second / 20, 1);
    response.set_content_provider(
        length, "audio/mpeg",
        [body = std::move(body), chunk](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return sink.write(body.data() + offset, std::min(chunk, body.size() - offset));
        });
}

// The byte depends on its position alone, so a body can be made in pieces or from the middle:
// position 40 is byte 4 of the 36-byte frame.
char GeneratedByte(std::size_t position) {
    // Silent MP3 frames (see SilentMp3), so that a generated body is a track.
    static const std::string frame = SilentMp3(0).substr(0, 36);
    return frame[position % frame.size()];
}

std::string GeneratedBytes(std::size_t from, std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = GeneratedByte(from + i);
    return bytes;
}

void ServeGenerated(httplib::Response& response, std::size_t total, bool announce_length,
                    std::size_t pause_after, std::chrono::milliseconds pause) {
    // Made as it goes out, on the server's thread: a large body made by the
    // test beforehand is read by threads whose synchronisation the thread
    // checker cannot see (tests/tsan.supp), and it weighs a race for every word
    // of it.
    const auto chunk_at = [total, pause_after, pause](std::size_t offset) {
        if (pause.count() > 0 && offset == pause_after) std::this_thread::sleep_for(pause);
        std::size_t size = std::min<std::size_t>(64 << 10, total - offset);
        // Ends a chunk at pause_after, so that an offset falls exactly there and the sleep above
        // happens. With a total of 200000 and pause_after at 100000, the chunks are 65536, 34464,
        // the pause, 65536, 34464.
        if (offset < pause_after) size = std::min(size, pause_after - offset);
        return GeneratedBytes(offset, size);
    };
    if (announce_length) {
        response.set_content_provider(
            total, "application/octet-stream",
            [chunk_at](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                const std::string chunk = chunk_at(offset);
                return sink.write(chunk.data(), chunk.size());
            });
        return;
    }
    response.set_chunked_content_provider(
        "application/octet-stream", [chunk_at, total](std::size_t offset, httplib::DataSink& sink) {
            // With no length announced the library keeps asking until done() is called, which
            // sends the closing chunk; without it the answer would not end.
            if (offset >= total) {
                sink.done();
                return true;
            }
            const std::string chunk = chunk_at(offset);
            return sink.write(chunk.data(), chunk.size());
        });
}

// Binds to a port the system picks, reads it and closes the socket without listening. Connections
// there are refused for as long as no other socket takes the port.
std::string RefusingAddress() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

// Serves a single connection and sends the pieces as they are, without reading the request, so
// they must hold the status line and headers too. The pause follows the last piece as well, which
// keeps the connection open that much longer.
RawAnswer::RawAnswer(std::vector<std::string> pieces, std::chrono::milliseconds pause) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // No thread is started in this case, which is why the destructor checks joinable.
        ADD_FAILURE() << "no loopback port for the raw answer";
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, pieces = std::move(pieces), pause] {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        for (const std::string& piece : pieces) {
            if (done_) break;
            // A client that has gone gives an error here; without MSG_NOSIGNAL it could raise
            // SIGPIPE and end the test process.
            if (::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
            std::this_thread::sleep_for(pause);
        }
        ::close(connection);
    });
}

RawAnswer::~RawAnswer() {
    // Looked at between pieces, so the join below waits for the current pause at most, not for the
    // remaining pieces.
    done_ = true;
    // A client that never came: the accept ends with the listener.
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string RawAnswer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace tunegrab::testing
