#include "provider/kit/short_link.h"

#include "provider/context.h"

namespace tunegrab::provider::kit {

Result<> ShortLinkRequest::Do(const Context& run) {
    const std::string address = "https://" + run.settings.*host_ + path_;
    kite::Response answer = run.client.For(service_).Get(address, {kite::WithoutRedirects()});
    if (answer.Err) return std::unexpected(Errorf("short link %s: %w", address, *answer.Err));
    const std::string location = answer.R->Header.Get("Location");
    std::string page;
    if (location.empty()) {
        auto body = answer.EnsureStatusOk().Text();
        if (!body) return std::unexpected(Errorf("short link %s: %w", address, body.error()));
        page = std::move(*body);
    }
    auto target = target_of_(location, page);
    if (!target) return std::unexpected(target.error());
    target_ = std::move(*target);
    return target_->Do(run);
}

Result<std::vector<MP3>> ShortLinkRequest::Prepare(const Context& run) {
    return target_->Prepare(run);
}

}  // namespace tunegrab::provider::kit
