// One way to write a service call: log that it is sent, exchange, read the
// answer's status before its data, decode, check for empty data, and word
// every failure the same way:
//
//     "T: send S api request"          (Debug, before the exchange)
//     "T: S api request error: ..."    the exchange, its HTTP status or decoding failed,
//                                      wrapping the cause
//     "T: S api status error: ..."     the answer's status means failure
//     "T: empty K data"                nothing in it (the step's own text)
//
// where T is the request type's name and S the step's name.
//
// An answer record names its status record as `StatusRecord`: a record of
// the status members with `bool Succeeded() const` and `std::string Text()
// const` (what follows "api status error: "), from which the answer derives.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "kite/response.h"
#include "provider/kit/outcome.h"
#include "utils/json_record.h"

namespace tunegrab::provider::kit {

template <class Answer>
struct Step {
    std::string_view request;  // "AlbumRequest"
    std::string_view name;     // "GetAlbum"
    // What counts as no data, and the error it gives after "T: ", e.g.
    // "empty album data". No check when null.
    bool (*empty)(const Answer&) = nullptr;
    std::string_view empty_error = {};
    // Whether a failed exchange is wrapped as "api request error"; some steps
    // pass the exchange's own error on.
    bool wrap_exchange_error = true;
    // The step's name in the "send" line, where it differs from `name`.
    std::string_view sent_as = {};
    // An answer by which the endpoint says that it no longer serves this
    // call for anybody.
    bool (*dead)(const nlohmann::json&) = nullptr;
    // The largest answer taken; a larger one fails the step unread.
    std::size_t most_bytes = kite::Response::kMaxWholeBody;
    // The service (its label) whose stored session the call carries: an
    // answer whose status record says SessionRefused() then says that the
    // session was refused, and what to do.
    std::string_view session_of = {};
};

namespace detail {

struct Texts {
    std::string_view request;
    std::string_view name;
    bool wrap_exchange_error;
    std::size_t most_bytes;
};

void LogSend(std::string_view request, std::string_view name, std::string_view detail);
// The answer's body as JSON. A failed exchange is transient, refused or gone
// by its HTTP status; a body that is not JSON is gone.
Outcome<nlohmann::json> ReadJson(const Texts& texts, kite::Response& response,
                                 bool (*dead)(const nlohmann::json&));
CallError RequestError(const Texts& texts, Failure kind, const Error& cause);
CallError StatusError(const Texts& texts, const std::string& status);
CallError EmptyError(const Texts& texts, std::string_view empty_error);
// The status error of an answer that refused the stored session.
CallError SessionRefused(const CallError& status_error, std::string_view service);

}  // namespace detail

// Sends the exchange (a callable giving a kite::Response) for the step and
// decodes its answer into `answer`. `sent_detail`, when given, ends the
// "send" line after ": ".
template <class Answer, class Exchange>
Outcome<> Call(const Step<Answer>& step, Exchange&& exchange, Answer& answer,
               std::string_view sent_detail = {}) {
    const detail::Texts texts{step.request, step.name, step.wrap_exchange_error, step.most_bytes};
    detail::LogSend(step.request, step.sent_as.empty() ? step.name : step.sent_as, sent_detail);
    kite::Response response = std::forward<Exchange>(exchange)();
    auto json = detail::ReadJson(texts, response, step.dead);
    if (!json) return std::unexpected(json.error());

    // An error answer's data may have any shape (an empty array where an
    // object belongs): when its status can be read, the status is the reason,
    // and the answer keeps it for callers that act on its code.
    typename Answer::StatusRecord status;
    if (utils::DecodeJsonValue(*json, status) && !status.Succeeded()) {
        static_cast<typename Answer::StatusRecord&>(answer) = status;
        CallError error = detail::StatusError(texts, status.Text());
        if constexpr (requires { status.SessionRefused(); }) {
            if (!step.session_of.empty() && status.SessionRefused()) {
                return std::unexpected(detail::SessionRefused(error, step.session_of));
            }
        }
        return std::unexpected(std::move(error));
    }
    if (auto decoded = utils::DecodeJsonValue(*json, answer); !decoded) {
        return std::unexpected(detail::RequestError(texts, Failure::kRefused, decoded.error()));
    }
    if (step.empty != nullptr && step.empty(answer)) {
        return std::unexpected(detail::EmptyError(texts, step.empty_error));
    }
    return {};
}

// The same, the decoded answer as the outcome's value.
template <class Answer, class Exchange>
Outcome<Answer> Fetch(const Step<Answer>& step, Exchange&& exchange,
                      std::string_view sent_detail = {}) {
    Answer answer;
    if (auto done = Call(step, std::forward<Exchange>(exchange), answer, sent_detail); !done) {
        return std::unexpected(done.error());
    }
    return answer;
}

}  // namespace tunegrab::provider::kit
