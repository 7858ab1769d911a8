#include "provider/kit/short_link.h"

#include <fmt/format.h>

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

Result<std::unique_ptr<MusicRequest>> RecogniseShortLink(std::string_view address,
                                                         const RE2& pattern, Service service,
                                                         std::string conf::Settings::*host,
                                                         ShortLinkRequest::Target target) {
    std::string path;
    if (!RE2::FullMatch(re2::StringPiece(address.data(), address.size()), pattern, &path)) {
        return std::unexpected(Error(fmt::format("invalid {} short link", ServiceName(service))));
    }
    return std::make_unique<ShortLinkRequest>(service, host, std::move(path), target);
}

}  // namespace tunegrab::provider::kit
