/*
 * Sends HTTP requests for a client and turns each outcome into a Response that holds either an
 * answer or an error. Request builds the request, lets the default options and then the call's
 * options change it, and runs Exchange under the retry policy. Exchange walks the redirect chain:
 * each round gathers cookies, has Prepare translate the request for the transport, starts it,
 * waits for the head, and then hands the body on or rewrites the request for the next address.
 * Requests share the default options, the cookie jar and the map of unreachable servers; the
 * options and the map have a lock each.
 */
#include "kite/client.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <random>

#include "utils/random.h"
#include "utils/redact.h"

namespace kite {
namespace {

using tunegrab::Error;

// Taken when the configured time-out is zero or negative.
constexpr std::chrono::milliseconds kDefaultTimeout{120'000};

// The first of the variables that is set and not empty.
std::string FirstSetVariable(std::initializer_list<const char*> names) {
    // The order of the names is their rank. A variable that is set but empty is passed over, so an
    // empty HTTP_PROXY still lets http_proxy count.
    for (const char* name : names) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    }
    return {};
}

// "Get", "Post": how errors name the operation.
std::string Operation(std::string_view method) {
    std::string name(method);
    // Starts at 1 so that the first letter keeps its case: "DELETE" becomes "Delete".
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
    }
    return name;
}

// Names the request by its address, its secrets hidden: the error goes
// into log lines and reports.
Error OperationError(const Request& request, const Error& cause) {
    return tunegrab::Wrap(cause, "{} \"{}\": {}", Operation(request.Method),
                          tunegrab::utils::Redacted(request.URL.String()), cause);
}

bool IsLoopback(const std::string& host) {
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Other 3xx codes, such as 304, are no redirects here and reach the caller as answers.
bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether headers that carry credentials may follow a redirect from the
// first host of the chain to this one: the same host or one of its
// sub-domains.
bool MayCarryCredentials(const std::string& first_host, const std::string& host) {
    // The dot check stops a mere common ending. With first host "example.com" (11 characters),
    // "api.example.com" (15) has its dot at index 15 - 11 - 1 = 3 and passes; "badexample.com"
    // (14) has a "d" at index 2 and fails. The size comparison comes first so that the subtraction
    // cannot wrap.
    return host == first_host || (host.size() > first_host.size() && host.ends_with(first_host) &&
                                  host[host.size() - first_host.size() - 1] == '.');
}

// Header values may not break the request apart.
tunegrab::Result<> CheckHeader(const std::string& name, const std::string& value) {
    if (!IsToken(name)) {
        return std::unexpected(Error(fmt::format("invalid header field name \"{}\"", name)));
    }
    // The length 3 is given because the set itself holds a NUL; built from the bare literal, the
    // view would end before it and NUL bytes would pass.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        return std::unexpected(Error(fmt::format("invalid header field value for \"{}\"", name)));
    }
    return {};
}

// Releases a transfer whose answer is not handed on.
struct ReleaseUnlessHandedOn {
    // A reference, not a copy: when Exchange empties its own pointer, the destructor sees null and
    // leaves the transfer running.
    std::shared_ptr<detail::TransferState>& transfer;
    ~ReleaseUnlessHandedOn() {
        if (transfer) transfer->Release();
    }
};

}  // namespace

// Exchange counts an answer before it asks, so the first redirect comes with 1. At 9 the tenth
// request may still go out; at 10 the chain ends.
tunegrab::Result<> DefaultRedirectPolicy(const Request&, std::size_t requests_sent) {
    if (requests_sent >= 10) return std::unexpected(Error("stopped after 10 redirects"));
    return {};
}

std::unique_ptr<Client> New() {
    BaseConfig defaults;
    // The jar is made here, not in the constructor, so a client made from a BaseConfig without one
    // keeps no cookies.
    defaults.jar = std::make_shared<CookieJar>();
    return New(std::move(defaults));
}

std::unique_ptr<Client> New(BaseConfig base) {
    // The constructor is private and this function a friend, so std::make_unique could not call
    // it.
    return std::unique_ptr<Client>(new Client(std::move(base)));
}

// The environment is read once, here; later changes to the variables do not reach this client. The
// five values fill Environment by position, so their order must match its fields.
Client::Client(BaseConfig base)
    : environment_{FirstSetVariable({"HTTP_PROXY", "http_proxy"}),
                   FirstSetVariable({"HTTPS_PROXY", "https_proxy"}),
                   FirstSetVariable({"NO_PROXY", "no_proxy"}), FirstSetVariable({"SSL_CERT_FILE"}),
                   FirstSetVariable({"SSL_CERT_DIR"})},
      redirect_(base.redirect ? std::move(base.redirect) : RedirectPolicy(DefaultRedirectPolicy)),
      jar_(std::move(base.jar)),
      timeout_(base.timeout.count() > 0 ? base.timeout : kDefaultTimeout),
      retry_(std::move(base.retry)),
      transport_(base.transport.value_or(TransportSettings{})) {}

Client::~Client() = default;

void Client::SetDefaultRequestOpts(std::vector<RequestOption> options) {
    // Waits until no request is applying the defaults. Requests that have already passed that step
    // keep what they were given.
    std::unique_lock lock(mux_);
    default_request_opts_ = std::move(options);
}

void Client::AddDefaultRequestOpts(std::vector<RequestOption> options) {
    std::unique_lock lock(mux_);
    // Appended options run after the earlier ones, so they can override what those set.
    for (auto& option : options) default_request_opts_.push_back(std::move(option));
}

void Client::ClearDefaultRequestOpts() {
    std::unique_lock lock(mux_);
    default_request_opts_.clear();
}

// A bad method, a bad address or a failing option ends the call here, before anything is sent.
// Otherwise the request is fully built once and each attempt starts from it.
Response Client::Request(std::string_view method, std::string_view address,
                         const std::vector<RequestOption>& options) {
    Response response;
    if (!IsToken(method)) {
        response.Err = Error(fmt::format("invalid method \"{}\"", method));
        return response;
    }
    auto url = Url::Parse(address);
    if (!url) {
        response.Err = url.error();
        return response;
    }
    // Inside Client the plain name Request means this method, so the type needs its namespace.
    kite::Request request{std::string(method), std::move(*url), {}, std::nullopt};
    // Set before the options run, so that a default or a call option can replace it.
    request.Header.Set("User-Agent", "kite 0.1");
    {
        // Shared, so requests can apply the defaults side by side. It is held while the options
        // run: an option must not change this client's default options, or it would wait for its
        // own thread. It is let go before the network is used.
        std::shared_lock lock(mux_);
        for (const RequestOption& option : default_request_opts_) {
            if (auto applied = option(request); !applied) {
                response.Err = applied.error();
                return response;
            }
        }
    }
    for (const RequestOption& option : options) {
        if (auto applied = option(request); !applied) {
            response.Err = applied.error();
            return response;
        }
    }
    // A request can lower the policy's number but not raise it: with 3 in the policy, a
    // MostRetries of 1 gives 1, while 5 or none gives 3.
    const int attempts =
        !request.MayRetry
            ? 0
            : std::min(retry_.attempts, request.MostRetries.value_or(retry_.attempts));
    struct Exchanged {
        Response response;
        std::optional<Unreachable> unreachable;
    };
    // A wait that would run past the request's deadline is not worth it.
    Exchanged last = Retrying<Exchanged>(
        retry_, attempts, request.Method + " " + request.URL.Hostname() + request.URL.Path(),
        [&] {
            Exchanged exchanged;
            // Exchange gets its own copy of the request, so a retry begins again at the first
            // address with the original method, headers and body, wherever redirects had led. The
            // jar, however, keeps cookies from the failed attempt.
            exchanged.response = Exchange(request, exchanged.unreachable);
            return exchanged;
        },
        [](const Exchanged& exchanged) -> std::optional<RetryCause> {
            auto cause = TransientFailure(exchanged.response);
            if (!cause) return std::nullopt;
            const Response& answer = exchanged.response;
            // The header pointer reaches into the attempt's response and is valid only as long as
            // that lives.
            return RetryCause{std::move(*cause), answer.R ? &answer.R->Header : nullptr};
        },
        tunegrab::utils::ThreadRandom(), request.Deadline);
    // Recorded only from the result that Retrying returned, so a server that failed one attempt
    // and answered a later one is not marked. Entries stay for the life of the client.
    if (last.unreachable) {
        std::lock_guard lock(unreachable_mu_);
        unreachable_.insert_or_assign(last.unreachable->server, last.unreachable->cause);
    }
    return std::move(last.response);
}

// The scheme is part of the key, so http and https on one host are remembered apart.
std::string Client::ServerOf(const Url& url) { return url.Scheme() + "://" + url.Authority(); }

Response Client::Exchange(kite::Request request, std::optional<Unreachable>& unreachable) {
    Response response;
    // A body of any size on a slow line must not run out of time: only a
    // stall ends it.
    auto deadline =
        request.StallLimit ? detail::Clock::time_point::max() : detail::Clock::now() + timeout_;
    // An absolute instant, so it also bounds a request with a stall limit and is shared by its
    // retries, whereas timeout_ starts anew with each call of Exchange. Either way one deadline
    // covers the whole redirect chain.
    if (request.Deadline) deadline = std::min(deadline, *request.Deadline);
    // Fixed before the loop: credentials are judged against where the chain began, not against the
    // previous hop.
    const std::string first_host = request.URL.Hostname();
    for (std::size_t sent = 0;;) {
        // Gathered anew for each hop, since the jar's choice depends on the address and the last
        // answer may have added cookies. The request's own come first: "a=1" and a stored b=2 give
        // "a=1; b=2". The result is not written back into the request, so the jar's cookies for
        // one host do not travel to the next.
        std::string cookies = request.Header.Get("Cookie");
        if (jar_) {
            for (const Cookie& cookie : jar_->Cookies(request.URL)) {
                if (!cookies.empty()) cookies += "; ";
                cookies += RequestCookieText(cookie.Name, cookie.Value);
            }
        }
        {
            // Checked on each hop, so a redirect to a known dead server fails at once too. The
            // error is built under the lock because it reads the entry, which another thread may
            // replace.
            std::lock_guard lock(unreachable_mu_);
            if (const auto known = unreachable_.find(ServerOf(request.URL));
                known != unreachable_.end()) {
                response.Err = OperationError(
                    request, tunegrab::Wrap(known->second, "{} (found so before; not tried again)",
                                            known->second));
                response.NoServer = true;
                return response;
            }
        }
        auto outgoing = Prepare(request, cookies, deadline);
        if (!outgoing) {
            response.Err = OperationError(request, outgoing.error());
            return response;
        }
        // Copied before the move below empties the struct; the error text and the test for
        // remembering the server still need it.
        const std::string proxy = outgoing->proxy;
        auto started = transport_.Start(std::move(*outgoing));
        if (!started) {
            response.Err = OperationError(request, started.error());
            return response;
        }
        std::shared_ptr<detail::TransferState> transfer = std::move(*started);
        // From here each way out of this round, the next redirect included, releases the transfer
        // unless the body was handed on.
        ReleaseUnlessHandedOn release{transfer};
        auto head = transfer->AwaitHead();
        if (!head) {
            // A proxy that cannot be reached is named as the proxy, so that
            // the user looks at the setting, not at the service.
            response.Err = OperationError(
                request, proxy.empty() ? head.error()
                                       : tunegrab::Wrap(head.error(), "through the proxy {}: {}",
                                                        proxy, head.error()));
            // Both questions are put before the return, while the transfer has not yet been
            // released.
            response.Transient = transfer->FailedTransiently();
            response.NoServer = transfer->FoundNoServer();
            // With a proxy set, the failure may be the proxy's, so the server behind it is not
            // marked as unreachable.
            if (response.NoServer && proxy.empty()) {
                unreachable = Unreachable{ServerOf(request.URL), head.error()};
            }
            return response;
        }
        ++sent;
        // Stored before the redirect is looked at, so a cookie set by a redirect answer already
        // goes with the next request. It must also precede the move of the headers below.
        if (jar_) jar_->SetCookies(request.URL, ReadSetCookies(head->header));

        const std::string location = head->header.Get("Location");
        // A redirect status without a Location, or with following switched off, is handed over
        // like any other answer.
        if (!IsRedirect(head->status_code) || location.empty() || !request.FollowRedirects) {
            response.R.emplace();
            HttpResponse& answer = *response.R;
            answer.StatusCode = head->status_code;
            answer.Status = std::move(head->status);
            answer.Header = std::move(head->header);
            answer.ContentLength = head->content_length;
            answer.Uncompressed = head->uncompressed;
            // The address that answered, which after redirects is not the one asked for.
            answer.URL = request.URL.String();
            // The exchange leaves the local pointer null, which tells the guard above not to
            // release the transfer the body still reads from.
            answer.Body = BodyStream(std::exchange(transfer, nullptr));
            return response;
        }

        // A relative Location counts from the address just fetched, not from the first one of the
        // chain.
        auto target = request.URL.Resolve(location);
        if (!target) {
            response.Err = OperationError(
                request, tunegrab::Wrap(target.error(), "failed to parse Location header: {}",
                                        target.error()));
            return response;
        }
        kite::Request next = request;
        next.URL = std::move(*target);
        const int status = head->status_code;
        // 307 and 308 repeat the method and body unchanged. For the others a POST becomes a GET
        // while HEAD stays HEAD, and the two headers that described the dropped body go with it.
        if (status != 307 && status != 308) {
            // Like browsers: the redirect is fetched with GET, without the body.
            if (next.Method != "GET" && next.Method != "HEAD") next.Method = "GET";
            next.Body.reset();
            next.Header.Del("Content-Type");
            next.Header.Del("Content-Length");
        }
        // The headers are removed from the copy that becomes the current request, so they stay
        // gone even if a later hop leads back to the first host.
        if (!MayCarryCredentials(first_host, next.URL.Hostname())) {
            for (const char* name : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) {
                next.Header.Del(name);
            }
        }
        // Asked last, so the policy sees the request just as it would be sent.
        if (auto allowed = redirect_(next, sent); !allowed) {
            response.Err = OperationError(next, allowed.error());
            return response;
        }
        request = std::move(next);
    }
}

// Runs once per hop, so proxy, headers and decoding follow the current address. An invalid header
// fails here, before a transfer exists.
tunegrab::Result<detail::Outgoing> Client::Prepare(const kite::Request& request,
                                                   const std::string& cookie_header,
                                                   detail::Clock::time_point deadline) const {
    detail::Outgoing outgoing;
    outgoing.method = request.Method;
    outgoing.url = request.URL.String();
    outgoing.body = request.Body;
    outgoing.deadline = deadline;
    outgoing.stall_limit = request.StallLimit;
    outgoing.ca_file = environment_.ca_file;
    outgoing.ca_path = environment_.ca_path;

    const std::string host = request.URL.Hostname();
    if (!IsLoopback(host)) {
        outgoing.proxy =
            request.URL.Scheme() == "https" ? environment_.https_proxy : environment_.http_proxy;
        outgoing.no_proxy = environment_.no_proxy;
    }
    const Headers& header = request.Header;
    // A caller who sets Accept-Encoding wants the encoded bytes, a range may be a fragment that
    // cannot be decoded on its own, and a HEAD answer has no body.
    outgoing.decode_content =
        request.Method != "HEAD" && !header.Has("Accept-Encoding") && !header.Has("Range");

    for (const auto& [name, values] : header.Entries()) {
        if (name == "Cookie") continue;  // sent as one line, with the jar's cookies
        // Each value becomes a line of its own, so a header with values "a" and "b" is sent twice
        // rather than joined.
        for (const std::string& value : values) {
            if (auto valid = CheckHeader(name, value); !valid)
                return std::unexpected(valid.error());
            // "Name;" is how libcurl is told to send a header with an empty value.
            outgoing.header_lines.push_back(value.empty() ? name + ";" : name + ": " + value);
        }
    }
    if (!cookie_header.empty()) {
        // The text may include a Cookie header set by an option, which the loop above skipped
        // without checking.
        if (auto valid = CheckHeader("Cookie", cookie_header); !valid) {
            return std::unexpected(valid.error());
        }
        outgoing.header_lines.push_back("Cookie: " + cookie_header);
    }
    // libcurl adds these on its own; a request sends them only when it sets them.
    for (const char* name : {"Accept", "Expect", "Content-Type"}) {
        if (!header.Has(name)) outgoing.header_lines.push_back(std::string(name) + ":");
    }
    return outgoing;
}

// Each verb only passes its method name on, so checks, options and retries live in Request alone.
#define KITE_METHOD(Name, method)                                                                \
    Response Client::Name(std::string_view address, const std::vector<RequestOption>& options) { \
        return Request(method, address, options);                                                \
    }

KITE_METHOD(Get, "GET")
KITE_METHOD(Head, "HEAD")
KITE_METHOD(Post, "POST")
KITE_METHOD(Put, "PUT")
KITE_METHOD(Patch, "PATCH")
KITE_METHOD(Delete, "DELETE")
KITE_METHOD(Connect, "CONNECT")
KITE_METHOD(Options, "OPTIONS")
KITE_METHOD(Trace, "TRACE")
#undef KITE_METHOD

}  // namespace kite
