#include "handler/parse.h"

#include <re2/re2.h>

#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "conf/settings.h"
#include "provider/kugou/api.h"
#include "provider/kuwo/api.h"
#include "provider/migu/api.h"
#include "provider/netease/api.h"
#include "provider/qq/api.h"
#include "scribe/scribe.h"

namespace tunegrab::handler {
namespace {

using Parser = MusicRequestResult (*)(std::string_view);

constexpr std::array<Parser, 5> kParsers = {parseNetEase, parseQQ, parseMigu, parseKugou,
                                            parseKuwo};

// One alternation of the five literal host names, each in its own group. RE2
// searches leftmost-first, so the first alternative that matches at the
// leftmost position wins, in linear time whatever the address holds.
const RE2& HostPattern() {
    static const RE2* pattern = [] {
        const conf::Settings& settings = conf::GetSettings();
        std::string alternation;
        for (const std::string* host :
             {&settings.netease_web_host, &settings.qq_web_host, &settings.migu_web_host,
              &settings.kugou_web_host, &settings.kuwo_web_host}) {
            if (!alternation.empty()) alternation += '|';
            alternation += '(' + RE2::QuoteMeta(*host) + ')';
        }
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingLatin1);  // bytes, as the address holds them
        options.set_log_errors(false);
        return new RE2(alternation, options);
    }();
    return *pattern;
}

// The index in kParsers of the service whose host comes first in the address.
std::optional<std::size_t> FindService(std::string_view address) {
    std::array<re2::StringPiece, kParsers.size() + 1> groups;
    if (!HostPattern().Match(re2::StringPiece(address.data(), address.size()), 0, address.size(),
                             RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size()))) {
        return std::nullopt;
    }
    for (std::size_t service = 0; service < kParsers.size(); ++service) {
        if (groups[service + 1].data() != nullptr) return service;
    }
    return std::nullopt;
}

}  // namespace

MusicRequestResult Parse(std::string_view address) {
    const auto service = FindService(address);
    if (!service) return std::unexpected(Error("unsupported music address"));
    return kParsers[*service](address);
}

// Each service's parser recognises its song, artist, album and playlist
// pages as that service's provider is added; until then no page of the
// service is recognised.

MusicRequestResult parseNetEase(std::string_view address) {
    scribe::Debug("Use netease music parser");
    static const RE2 pattern(R"(/(song|artist|album|playlist)\?id=(\d+))");
    std::string kind, digits;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind,
                           &digits)) {
        return std::unexpected(Error("invalid netease music address"));
    }
    std::int64_t id = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (failure != std::errc() || end != digits.data() + digits.size()) {
        return std::unexpected(
            Errorf("strconv.ParseInt: parsing %s: value out of range", "\"" + digits + "\""));
    }
    namespace netease = provider::netease;
    if (kind == "song")
        return std::make_unique<netease::SongRequest>(netease::NewSongRequest({id}));
    if (kind == "artist") return std::make_unique<netease::ArtistRequest>(id);
    if (kind == "album") return std::make_unique<netease::AlbumRequest>(id);
    auto playlist = std::make_unique<netease::PlaylistRequest>();
    playlist->Params.Id = id;
    return playlist;
}

MusicRequestResult parseQQ(std::string_view address) {
    scribe::Debug("Use qq music parser");
    static const RE2 pattern(R"(/(song|singer|album|playsquare|playlist)/(\w+)\.html)");
    std::string kind, id;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind, &id)) {
        return std::unexpected(Error("invalid qq music address"));
    }
    namespace qq = provider::qq;
    if (kind == "song") {
        auto song = std::make_unique<qq::SongRequest>();
        song->Params.Set("songmid", id);
        return song;
    }
    if (kind == "singer") {
        auto artist = std::make_unique<qq::ArtistRequest>();
        artist->Params.Set("singermid", id);
        return artist;
    }
    if (kind == "album") {
        auto album = std::make_unique<qq::AlbumRequest>();
        album->Params.Set("albummid", id);
        return album;
    }
    auto playlist = std::make_unique<qq::PlaylistRequest>();
    playlist->Params.Set("id", id);
    return playlist;
}

MusicRequestResult parseMigu(std::string_view address) {
    scribe::Debug("Use migu music parser");
    static const RE2 pattern(R"(/v3/music/(song|artist|album|playlist)/(\d+))");
    std::string kind, id;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind, &id)) {
        return std::unexpected(Error("invalid migu music address"));
    }
    namespace migu = provider::migu;
    if (kind == "song") {
        auto song = std::make_unique<migu::SongRequest>();
        song->Params.Set("copyrightId", id);
        return song;
    }
    if (kind == "artist") {
        auto artist = std::make_unique<migu::ArtistRequest>(id);
        artist->Params.Set("singerId", id);
        return artist;
    }
    if (kind == "album") {
        auto album = std::make_unique<migu::AlbumRequest>();
        album->Params.Set("resourceId", id);
        return album;
    }
    auto playlist = std::make_unique<migu::PlaylistRequest>();
    playlist->Params.Set("resourceId", id);
    return playlist;
}

MusicRequestResult parseKugou(std::string_view address) {
    scribe::Debug("Use kugou music parser");
    static const RE2 pattern(
        R"(/(song|singer|yy/album/single|yy/special/single)/(#hash=(\w+)|(\d+).html))");
    std::string kind, either, hash, digits;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind,
                           &either, &hash, &digits)) {
        return std::unexpected(Error("invalid kugou music address"));
    }
    namespace kugou = provider::kugou;
    if (kind == "song") {
        auto song = std::make_unique<kugou::SongRequest>();
        song->Params.Set("hash", hash);
        return song;
    }
    if (kind == "singer") {
        auto artist = std::make_unique<kugou::ArtistRequest>(digits);
        artist->Params.Set("singerid", digits);
        return artist;
    }
    if (kind == "yy/album/single") {
        auto album = std::make_unique<kugou::AlbumRequest>(digits);
        album->Params.Set("albumid", digits);
        return album;
    }
    auto playlist = std::make_unique<kugou::PlaylistRequest>(digits);
    playlist->Params.Set("specialid", digits);
    return playlist;
}

MusicRequestResult parseKuwo(std::string_view address) {
    scribe::Debug("Use kuwo music parser");
    static const RE2 pattern(R"(/(play_detail|singer_detail|album_detail|playlist_detail)/(\d+))");
    std::string kind, id;
    if (!RE2::PartialMatch(re2::StringPiece(address.data(), address.size()), pattern, &kind, &id)) {
        return std::unexpected(Error("invalid kuwo music address"));
    }
    namespace kuwo = provider::kuwo;
    if (kind == "play_detail") {
        auto song = std::make_unique<kuwo::SongRequest>();
        song->Params.Set("mid", id);
        return song;
    }
    if (kind == "singer_detail") {
        auto artist = std::make_unique<kuwo::ArtistRequest>(id);
        artist->Params.Set("artistid", id);
        return artist;
    }
    if (kind == "album_detail") {
        auto album = std::make_unique<kuwo::AlbumRequest>();
        album->Params.Set("albumId", id);
        return album;
    }
    auto playlist = std::make_unique<kuwo::PlaylistRequest>();
    playlist->Params.Set("pid", id);
    return playlist;
}

}  // namespace tunegrab::handler
