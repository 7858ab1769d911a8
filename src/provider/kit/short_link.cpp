#include "provider/kit/short_link.h"

#include <fmt/format.h>

#include "kite/url.h"
#include "provider/context.h"
#include "utils/ascii.h"

namespace tunegrab::provider::kit {

Result<Page> FollowShortLink(const Context& run, const Page& link, const std::string& host,
                             ShortLinkTarget target, std::string_view domain) {
    const std::string address = "https://" + host + link.id;
    kite::Response answer =
        run.client.Request(link.service, "GET", address, {kite::WithoutRedirects()});
    if (answer.Err)
        return std::unexpected(Wrap(*answer.Err, "short link {}: {}", address, *answer.Err));
    const std::string location = answer.R->Location();
    std::string page;
    if (location.empty()) {
        auto body = answer.EnsureStatusOk().Text();
        if (!body)
            return std::unexpected(Wrap(body.error(), "short link {}: {}", address, body.error()));
        page = std::move(*body);
    }
    auto found = target(location, page);
    if (found || location.empty() || domain.empty()) return found;
    const auto url = kite::Url::Parse(location);
    if (!url || !utils::InDomain(url->Hostname(), domain)) return found;
    auto body = run.client.GetWithStatusOk(link.service, location, {}).Text();
    if (!body) return found;
    auto in_page = target("", *body);
    return in_page ? in_page : found;
}

Result<Page> RecogniseShortLink(std::string_view address, const RE2& pattern, Service service) {
    std::string path;
    if (!RE2::FullMatch(re2::StringPiece(address.data(), address.size()), pattern, &path)) {
        return std::unexpected(Error(fmt::format("invalid {} short link", ServiceName(service))));
    }
    return Page{service, PageKind::kShortLink, std::move(path)};
}

}  // namespace tunegrab::provider::kit
