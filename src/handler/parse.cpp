#include "handler/parse.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <array>
#include <optional>
#include <string>

#include "provider/kugou/parse.h"
#include "provider/kuwo/parse.h"
#include "provider/migu/parse.h"
#include "provider/netease/parse.h"
#include "provider/qq/parse.h"

namespace tunegrab::handler {
namespace {

struct Recogniser {
    std::string_view label;  // the service's name, for the user
    std::string conf::Settings::*web_host;
    MusicRequestResult (*parse)(std::string_view address);
    std::string_view forms;  // the page forms after the host
    // The host of the service's short links, where it has them, and their
    // recogniser: a short link's path says nothing of its own.
    std::string conf::Settings::*short_host = nullptr;
    MusicRequestResult (*parse_short)(std::string_view address) = nullptr;
};

// In the order in which hosts found at one position are tried.
constexpr std::array<Recogniser, 5> kRecognisers = {{
    {"NetEase", &conf::Settings::netease_web_host, provider::netease::parseNetEase,
     provider::netease::kAddressForms},
    {"QQ Music", &conf::Settings::qq_web_host, provider::qq::parseQQ, provider::qq::kAddressForms},
    {"Migu", &conf::Settings::migu_web_host, provider::migu::parseMigu,
     provider::migu::kAddressForms},
    {"Kugou", &conf::Settings::kugou_web_host, provider::kugou::parseKugou,
     provider::kugou::kAddressForms, &conf::Settings::kugou_short_host,
     provider::kugou::parseKugouShortLink},
    {"Kuwo", &conf::Settings::kuwo_web_host, provider::kuwo::parseKuwo,
     provider::kuwo::kAddressForms},
}};

// "music.163.com/song?id=<id>, /artist?id=<id>, ...": the host before the
// first form.
std::string FormsOf(const conf::Settings& settings, const Recogniser& recogniser) {
    return settings.*recogniser.web_host + std::string(recogniser.forms);
}

// One alternation of the literal host names, each in its own group: the
// web hosts in the recognisers' order, then the short-link hosts in the
// same order (an empty group where a service has none). RE2 searches
// leftmost-first, so the first alternative that matches at the leftmost
// position wins, in linear time whatever the address holds.
RE2 HostPattern(const conf::Settings& settings) {
    std::string alternation;
    const auto add = [&alternation](std::string_view host) {
        if (!alternation.empty()) alternation += '|';
        // No byte lies outside Latin-1: a group that never matches.
        alternation += host.empty()
                           ? std::string("([^\\x00-\\xff])")
                           : '(' + RE2::QuoteMeta(re2::StringPiece(host.data(), host.size())) + ')';
    };
    for (const Recogniser& recogniser : kRecognisers) {
        // Users copy "kuwo.cn/..." as well as "www.kuwo.cn/...", and the
        // mobile pages of "m.kuwo.cn": the host without "www." finds all.
        std::string_view host = settings.*recogniser.web_host;
        if (host.starts_with("www.")) host.remove_prefix(4);
        add(host);
    }
    for (const Recogniser& recogniser : kRecognisers) {
        // A service without short links keeps its group, unmatched.
        add(recogniser.short_host ? std::string_view(settings.*recogniser.short_host)
                                  : std::string_view());
    }
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);  // bytes, as the address holds them
    options.set_log_errors(false);
    return RE2(alternation, options);
}

// The recogniser of the service whose host comes first in the address, and
// whether that host is its short-link host.
struct Found {
    Recogniser recogniser;
    bool short_link = false;
};

std::optional<Found> FindService(const conf::Settings& settings, std::string_view address) {
    const RE2 pattern = HostPattern(settings);
    std::array<re2::StringPiece, 2 * kRecognisers.size() + 1> groups;
    if (!pattern.Match(re2::StringPiece(address.data(), address.size()), 0, address.size(),
                       RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size()))) {
        return std::nullopt;
    }
    for (std::size_t group = 1; group < groups.size(); ++group) {
        if (groups[group].data() == nullptr) continue;
        const std::size_t service = (group - 1) % kRecognisers.size();
        return Found{kRecognisers[service], group > kRecognisers.size()};
    }
    return std::nullopt;
}

}  // namespace

std::string AddressHint(const conf::Settings& settings, std::string_view address) {
    if (const auto found = FindService(settings, address)) {
        return fmt::format("accepted {} addresses: {}", found->recogniser.label,
                           FormsOf(settings, found->recogniser));
    }
    std::string hosts;
    for (const Recogniser& recogniser : kRecognisers) {
        if (!hosts.empty()) hosts += ", ";
        hosts += fmt::format("{} ({})", recogniser.label, settings.*recogniser.web_host);
    }
    return "supported services: " + hosts + "; tunegrab -h lists their page addresses";
}

std::string AddressForms(const conf::Settings& settings) {
    std::string listing = "Music addresses, a page of one of these forms:\n";
    for (const Recogniser& recogniser : kRecognisers) {
        listing += fmt::format("  {}: {}\n", recogniser.label, FormsOf(settings, recogniser));
    }
    return listing;
}

MusicRequestResult Parse(const conf::Settings& settings, std::string_view address) {
    const auto found = FindService(settings, address);
    if (!found) return std::unexpected(Error("unsupported music address"));
    return found->short_link ? found->recogniser.parse_short(address)
                             : found->recogniser.parse(address);
}

}  // namespace tunegrab::handler
