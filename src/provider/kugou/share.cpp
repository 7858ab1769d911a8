#include "provider/kugou/share.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <chrono>

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/pages.h"
#include "provider/kit/prepare.h"
#include "provider/kugou/api.h"
#include "provider/kugou/chain.h"
#include "provider/kugou/sign.h"

namespace tunegrab::provider::kugou {
namespace {

constexpr kit::Step<DecodeShareResponse> kDecodeShare{
    .request = "PlaylistRequest",
    .name = "DecodeShare",
    .empty =
        [](const DecodeShareResponse& answer) {
            const auto decoded = kit::Present(answer.Data.List);
            return decoded.empty() || decoded.front().GlobalCollectionId.empty();
        },
    .empty_error = "the share code names no playlist"};
constexpr kit::Step<SharedPlaylistInfoResponse> kGetSharedInfo{.request = "PlaylistRequest",
                                                               .name = "GetSharedPlaylistInfo"};
constexpr kit::Step<SharedPlaylistSongsResponse> kGetSharedSongs{.request = "PlaylistRequest",
                                                                 .name = "GetSharedPlaylistSongs"};

constexpr std::string_view kAndroidAgent =
    "Mozilla/5.0 (Linux; Android 10) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/83.0.4103.106 Mobile Safari/537.36";
constexpr std::string_view kPhoneAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 11_0 like Mac OS X) AppleWebKit/604.1.38 (KHTML, like "
    "Gecko) Version/11.0 Mobile/15A372 Safari/604.1";

// A GET of the playlist host with the web player's signed query and headers.
kite::Response GetSpecial(const Context& run, std::string_view path, const std::string& query,
                          const std::string& now) {
    const std::string address =
        fmt::format("http://{}{}?{}&signature={}", run.services.kugou.special_host, path, query,
                    ShareSignature(query, "", run.services.kugou.web_salt));
    return run.client.GetWithStatusOk(
        Service::Kugou, address,
        {kite::WithHeaders({{"mid", now},
                            {"clienttime", now},
                            {"dfid", "-"},
                            {"Referer", "https://m3ws.kugou.com/share/index.php"},
                            {"User-Agent", std::string(kPhoneAgent)}})});
}

}  // namespace

namespace {

// The global collection id that a share code stands for.
Result<std::string> CollectionIdOf(const Context& run, const std::string& share_code,
                                   const std::string& now) {
    const std::string query =
        "dfid=-&appid=1005&mid=0&clientver=20109&clienttime=" + now + "&uuid=-";
    nlohmann::ordered_json request_body = {
        {"ret_info", 1}, {"data", {{{"id", "gcid_" + share_code}, {"id_type", 2}}}}};
    const std::string body = request_body.dump();
    const std::string address = fmt::format(
        "https://{}/v1/songlist/batch_decode?{}&signature={}", run.services.kugou.share_host, query,
        ShareSignature(query, body, run.services.kugou.android_salt));
    auto decoded = kit::Fetch(kDecodeShare, [&] {
        return run.client
            .Request(Service::Kugou, "POST", address,
                     {kite::WithBody(body, "application/json"),
                      kite::WithHeaders({{"Referer", "https://m.kugou.com/"},
                                         {"User-Agent", std::string(kAndroidAgent)}})})
            .EnsureStatusOk();
    });
    if (!decoded) return std::unexpected(decoded.error().error);
    return kit::Present(decoded->Data.List).front().GlobalCollectionId;
}

}  // namespace

Result<Listing> GetSharedPlaylist(const Context& run, const Page& page) {
    const std::string now = NowMilliseconds();
    std::string collection_id = page.id;
    if (page.form == IdForm::kShareCode) {
        auto decoded = CollectionIdOf(run, page.id, now);
        if (!decoded) return std::unexpected(decoded.error());
        collection_id = std::move(*decoded);
    }

    // The id comes from an answer: escaped, it stays one value of the query
    // the signature covers, whatever it holds ("&", "#").
    const std::string common = "global_specialid=" + kite::EscapeFormComponent(collection_id) +
                               "&srcappid=2919&clientver=20000&clienttime=" + now + "&mid=" + now +
                               "&uuid=" + now + "&dfid=-";
    SharedPlaylistInfoResponse info;
    if (auto found = kit::Call(
            kGetSharedInfo,
            [&] {
                return GetSpecial(run, "/api/v5/special/info_v2",
                                  "appid=1058&specialid=0&format=jsonp&" + common, now);
            },
            info);
        !found) {
        return std::unexpected(found.error().error);
    }
    Listing listing;
    listing.name = info.Data.SpecialName;

    // 300 a page, the most the call gives, until the count the info named.
    constexpr int kPageSize = 300;
    constexpr int kMostPages = 1000;
    auto songs = kit::EveryPage<Song>(
        kMostPages, [&](int page, std::size_t) -> kit::Outcome<kit::Page<Song>> {
            SharedPlaylistSongsResponse answer;
            if (auto found = kit::Call(
                    kGetSharedSongs,
                    [&] {
                        return GetSpecial(
                            run, "/api/v5/special/song_v2",
                            fmt::format("appid=1058&specialid=0&plat=0&version=8000&page={}&"
                                        "pagesize={}&{}",
                                        page + 1, kPageSize, common),
                            now);
                    },
                    answer);
                !found) {
                return std::unexpected(found.error());
            }
            return kit::Page<Song>{kit::Present(answer.Data.Info), info.Data.SongCount};
        });
    if (!songs) return std::unexpected(songs.error().error);
    listing.songs = std::move(*songs);
    if (listing.songs.empty())
        return std::unexpected(Error("PlaylistRequest: empty playlist data"));
    return listing;
}

std::optional<Page> SharedListOf(std::string_view address) {
    const re2::StringPiece text(address.data(), address.size());
    std::string found;
    static const RE2 chain(R"([?&]chain=(\w+))");
    if (RE2::PartialMatch(text, chain, &found)) {
        return Page{Service::Kugou, PageKind::kPlaylist, found, IdForm::kChain};
    }
    static const RE2 zlist(R"(/zlist\.html\?([^#]*))");
    if (RE2::PartialMatch(text, zlist, &found)) {
        if (std::string query = ListQueryOf(found); !query.empty()) {
            return Page{Service::Kugou, PageKind::kPlaylist, std::move(query), IdForm::kListQuery};
        }
    }
    // A chain's own page; a song's share page is no chain.
    static const RE2 chain_page(R"(/share/(\w+)\.html)");
    if (RE2::PartialMatch(text, chain_page, &found) && found != "song") {
        return Page{Service::Kugou, PageKind::kPlaylist, found, IdForm::kChain};
    }
    return std::nullopt;
}

Page SongOfHash(std::string hash) { return Page{Service::Kugou, PageKind::kSong, std::move(hash)}; }

Result<Page> TargetOf(std::string_view location, std::string_view page) {
    const re2::StringPiece target(location.data(), location.size());
    std::string found;
    static const RE2 hash(R"([?&#]hash=(\w+))");
    if (RE2::PartialMatch(target, hash, &found)) return SongOfHash(found);
    static const RE2 share_code(R"(gcid_(\w+))");
    if (RE2::PartialMatch(target, share_code, &found)) {
        return Page{Service::Kugou, PageKind::kPlaylist, found, IdForm::kShareCode};
    }
    static const RE2 collection(R"(global_collection_id=(\w+))");
    if (RE2::PartialMatch(target, collection, &found)) {
        return Page{Service::Kugou, PageKind::kPlaylist, found, IdForm::kCollectionId};
    }
    if (auto list = SharedListOf(location)) return *list;
    const re2::StringPiece body(page.data(), page.size());
    // A playlist's page of 2026 names its list in its script: the
    // collection id, or its share code as the encoded id (then decoded as
    // a share link's).
    static const RE2 page_collection(R"re("global_collection_id"\s*:\s*"(\w+)")re");
    if (RE2::PartialMatch(body, page_collection, &found)) {
        return Page{Service::Kugou, PageKind::kPlaylist, found, IdForm::kCollectionId};
    }
    static const RE2 encoded(R"re("encode_(?:gic|src_gid)"\s*:\s*"gcid_(\w+)")re");
    if (RE2::PartialMatch(body, encoded, &found)) {
        return Page{Service::Kugou, PageKind::kPlaylist, found, IdForm::kShareCode};
    }
    // A song's page names its hash in its script.
    static const RE2 page_hash(R"re("hash"\s*:\s*"([0-9A-Fa-f]+)")re");
    if (RE2::PartialMatch(body, page_hash, &found)) return SongOfHash(found);
    return std::unexpected(Error(location.empty()
                                     ? std::string("the short link's page names no Kugou song")
                                     : fmt::format("the short link leads to {}, which is no "
                                                   "Kugou song or playlist",
                                                   location)));
}

}  // namespace tunegrab::provider::kugou
