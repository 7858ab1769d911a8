// The request client: fixed connection settings, a cookie jar, an overall
// time-out, and an ordered list of default options applied to every request
// before the options of the call. A request never throws: its Response holds
// the answer or the first error met.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kite/cookie_jar.h"
#include "kite/request.h"
#include "kite/response.h"
#include "kite/retry.h"
#include "kite/transport.h"

namespace kite {

// Decides whether a redirect is followed: `next` is the request about to be
// sent and `requests_sent` how many the chain has sent so far.
using RedirectPolicy =
    std::function<tunegrab::Result<>(const Request& next, std::size_t requests_sent)>;

// At most 10 requests per chain; a redirect answer to the tenth fails with
// "stopped after 10 redirects".
tunegrab::Result<> DefaultRedirectPolicy(const Request& next, std::size_t requests_sent);

// What a client is made from instead of the defaults.
struct BaseConfig {
    std::optional<TransportSettings> transport;  // replaces the default when given
    RedirectPolicy redirect;                     // empty: the default policy
    std::shared_ptr<CookieJar> jar;              // empty: no cookie jar at all
    std::chrono::milliseconds timeout{0};        // > 0 replaces the 120 s
    RetryPolicy retry;                           // none by default
};

class Client {
public:
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client();

    // The client's cookie jar; null for a client without one.
    CookieJar* Jar() const { return jar_.get(); }

    void SetDefaultRequestOpts(std::vector<RequestOption> options);
    void AddDefaultRequestOpts(std::vector<RequestOption> options);
    void ClearDefaultRequestOpts();

    Response Request(std::string_view method, std::string_view address,
                     const std::vector<RequestOption>& options = {});

    Response Get(std::string_view address, const std::vector<RequestOption>& options = {});
    Response Head(std::string_view address, const std::vector<RequestOption>& options = {});
    Response Post(std::string_view address, const std::vector<RequestOption>& options = {});
    Response Put(std::string_view address, const std::vector<RequestOption>& options = {});
    Response Patch(std::string_view address, const std::vector<RequestOption>& options = {});
    Response Delete(std::string_view address, const std::vector<RequestOption>& options = {});
    Response Connect(std::string_view address, const std::vector<RequestOption>& options = {});
    Response Options(std::string_view address, const std::vector<RequestOption>& options = {});
    Response Trace(std::string_view address, const std::vector<RequestOption>& options = {});

private:
    struct Unreachable {
        std::string server;
        tunegrab::Error cause;
    };

    friend std::unique_ptr<Client> New();
    friend std::unique_ptr<Client> New(BaseConfig base);

    explicit Client(BaseConfig base);

    // Sends the request and follows redirects as the policy allows; where
    // a server was not found, `unreachable` names it and its cause.
    Response Exchange(kite::Request request, std::optional<Unreachable>& unreachable);
    // The server of the address, as unreachable servers are remembered.
    static std::string ServerOf(const Url& url);
    // What the transport needs to send this request now.
    tunegrab::Result<detail::Outgoing> Prepare(const kite::Request& request,
                                               const std::string& cookie_header,
                                               detail::Clock::time_point deadline) const;

    struct Environment {
        std::string http_proxy;
        std::string https_proxy;
        std::string no_proxy;
        std::string ca_file;
        std::string ca_path;
    };

    const Environment environment_;
    const RedirectPolicy redirect_;
    const std::shared_ptr<CookieJar> jar_;
    const std::chrono::milliseconds timeout_;
    const RetryPolicy retry_;
    detail::Transport transport_;

    std::shared_mutex mux_;
    std::vector<RequestOption> default_request_opts_;

    // Servers that could not be reached by any attempt of a request: no
    // such name, or every connection refused. Later requests to them fail
    // at once with that cause instead of waiting through their retries.
    std::mutex unreachable_mu_;
    std::map<std::string, tunegrab::Error> unreachable_;
};

// A client with the default settings: connect 30 s, keep-alive 30 s, up to
// 100 idle connections closed after 90 s, HTTP/1.1, gzip, an in-memory cookie
// jar, at most 10 requests per redirect chain and 120 s per request, body
// read included. Proxies come from HTTP_PROXY, HTTPS_PROXY and NO_PROXY (or
// their lower-case forms); SSL_CERT_FILE or SSL_CERT_DIR replace the
// system's trust store.
std::unique_ptr<Client> New();
// A client whose settings the base replaces.
std::unique_ptr<Client> New(BaseConfig base);

}  // namespace kite
