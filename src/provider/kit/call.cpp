#include "provider/kit/call.h"

#include "scribe/scribe.h"

namespace tunegrab::provider::kit {

std::string_view FailureName(Failure kind) {
    switch (kind) {
        case Failure::kGone:
            return "gone";
        case Failure::kRefused:
        case Failure::kUnavailable:  // a refusal, with a reason for the user
            return "refused";
        case Failure::kTransient:
            return "transient";
    }
    return "unknown";
}

namespace {

// The cause that marks a refusal as the service's reason for not offering
// the track.
}  // namespace

CallError Unavailable(std::string reason) {
    return {Failure::kUnavailable, Error(std::move(reason))};
}

namespace detail {
namespace {

// How an exchange that brought no usable body failed, by what came back.
Failure ExchangeFailure(const kite::Response& response) {
    if (!response.R) return Failure::kTransient;  // no answer: reset, time-out, refused connection
    const int status = response.R->StatusCode;
    if (status == 404 || status == 410) return Failure::kGone;
    if (status == 429 || status >= 500) return Failure::kTransient;
    if (status / 100 == 2) return Failure::kTransient;  // the body broke off
    return Failure::kRefused;
}

// The start of an answer, enough to recognise it in a log line.
std::string Excerpt(const nlohmann::json& json) {
    constexpr std::size_t kShown = 200;
    std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > kShown) text = text.substr(0, kShown) + "...";
    return text;
}

}  // namespace

void LogSend(std::string_view request, std::string_view name, std::string_view detail) {
    if (detail.empty()) {
        scribe::Debugf("{}: send {} api request", request, name);
    } else {
        scribe::Debugf("{}: send {} api request: {}", request, name, detail);
    }
}

Outcome<nlohmann::json> ReadJson(const Texts& texts, kite::Response& response,
                                 bool (*dead)(const nlohmann::json&)) {
    auto body = response.Raw(texts.most_bytes);
    if (!body) return std::unexpected(RequestError(texts, ExchangeFailure(response), body.error()));
    auto json = utils::ParseJson(*body);
    if (!json) return std::unexpected(RequestError(texts, Failure::kGone, json.error()));
    if (dead != nullptr && dead(*json)) {
        return std::unexpected(
            RequestError(texts, Failure::kGone,
                         Error("the service no longer answers this call: " + Excerpt(*json))));
    }
    return std::move(*json);
}

CallError RequestError(const Texts& texts, Failure kind, const Error& cause) {
    if (!texts.wrap_exchange_error) return {kind, cause};
    return {kind, Error(fmt::format("{}: {} api request error: {}", texts.request, texts.name,
                                    cause.Text()),
                        cause)};
}

CallError StatusError(const Texts& texts, const std::string& status) {
    return {Failure::kRefused,
            Error(fmt::format("{}: {} api status error: {}", texts.request, texts.name, status))};
}

CallError SessionRefused(const CallError& status_error, std::string_view service) {
    return {Failure::kRefused,
            Wrap(status_error.error,
                 "{}; the stored {} session was refused (expired or signed out): import fresh "
                 "cookies with -cookies FILE",
                 status_error.error, service)};
}

CallError EmptyError(const Texts& texts, std::string_view empty_error) {
    return {Failure::kRefused, Error(fmt::format("{}: {}", texts.request, empty_error))};
}

}  // namespace detail
}  // namespace tunegrab::provider::kit
