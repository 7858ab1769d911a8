#include "provider/migu/api.h"

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/prepare.h"

namespace tunegrab::provider::migu {
namespace {

template <class Answer>
using Step = kit::Step<Answer>;

template <class Answer>
bool NoResource(const Answer& answer) {
    return kit::Present(answer.Data).empty();
}

constexpr Step<SongIdResponse> kGetSongId{.request = "SongRequest",
                                          .name = "GetSongId",
                                          .empty =
                                              [](const SongIdResponse& answer) {
                                                  return answer.Items.empty() ||
                                                         !answer.Items.front() ||
                                                         answer.Items.front()->SongId.empty();
                                              },
                                          .empty_error = "empty song id"};
constexpr Step<SongResponse> kGetSong{.request = "SongRequest", .name = "GetSong"};
// The artist's name: its failed exchange is passed on as it is.
constexpr Step<ArtistResourceResponse> kGetArtistResource{
    .request = "ArtistRequest",
    .name = "GetArtistResource",
    .empty = NoResource<ArtistResourceResponse>,
    .empty_error = "empty artist resource",
    .wrap_exchange_error = false};
constexpr Step<ArtistResponse> kGetArtistSongs{
    .request = "ArtistRequest",
    .name = "GetArtistSongs",
    .empty =
        [](const ArtistResponse& answer) {
            const auto& contents = answer.Data.ContentItemList;
            return contents.empty() || !contents.front() || contents.front()->ItemList.empty();
        },
    .empty_error = "empty artist data"};
constexpr Step<AlbumResponse> kGetAlbumResource{.request = "AlbumRequest",
                                                .name = "GetAlbumResource",
                                                .empty = NoResource<AlbumResponse>,
                                                .empty_error = "empty album data"};
constexpr Step<PlaylistResponse> kGetPlaylistResource{.request = "PlaylistRequest",
                                                      .name = "GetPlaylistResource",
                                                      .empty = NoResource<PlaylistResponse>,
                                                      .empty_error = "empty playlist data"};
// A successful answer may still have no address.
constexpr Step<SongURLResponse> kGetSongURL{.request = "SongURLRequest", .name = "GetSongURL"};

kite::Value WebHeaders(const conf::Settings& settings) {
    const std::string origin = "http://" + settings.migu_web_host;
    return {{"Origin", origin}, {"Referer", origin}};
}

kite::Value AppHeaders(const conf::Settings& settings) {
    const std::string origin = "https://" + settings.migu_app_api_host;
    return {{"Origin", origin}, {"Referer", origin}};
}

// The exchange of a GET of the app API at the path, for kit::Call.
auto App(const Context& run, std::string_view path, const kite::Value& params,
         kite::Value headers) {
    return [&run, path, &params, headers = std::move(headers)] {
        return request(run, "https://" + run.settings.migu_app_api_host + std::string(path), params,
                       headers);
    };
}

auto App(const Context& run, std::string_view path, const kite::Value& params) {
    return App(run, path, params, AppHeaders(run.settings));
}

}  // namespace

kite::Response request(const Context& run, const std::string& address, const kite::Value& params,
                       const kite::Value& headers) {
    return run.client.GetWithStatusOk(Service::Migu, address,
                                      {kite::WithParams(params), kite::WithHeaders(headers)});
}

Result<> SongRequest::Do(const Context& run) {
    SongIdResponse ids;
    const std::string lookup =
        "http://" + run.settings.migu_web_host + "/v3/api/music/audioPlayer/songs?type=1";
    if (auto found = kit::Call(
            kGetSongId, [&] { return request(run, lookup, Params, WebHeaders(run.settings)); },
            ids);
        !found) {
        return std::unexpected(found.error());
    }
    const kite::Value song_params{{"songId", ids.Items.front()->SongId}};
    return kit::Call(
        kGetSong, App(run, "/MIGUM2.0/v2.0/content/querySongBySongId.do?contentId=0", song_params),
        Response);
}

Result<> ArtistRequest::Do(const Context& run) {
    ArtistResourceResponse resource;
    const kite::Value resource_params{{"resourceId", SingerId}};
    if (auto found = kit::Call(
            kGetArtistResource,
            App(run, "/MIGUM2.0/v1.0/content/resourceinfo.do?needSimple=01&resourceType=2002",
                resource_params),
            resource);
        !found) {
        return std::unexpected(found.error());
    }
    Singer = kit::Present(resource.Data).front().Singer;
    return kit::Call(kGetArtistSongs,
                     App(run,
                         "/MIGUM3.0/v1.0/template/singerSongs/release?pageNo=1&pageSize=50&"
                         "templateVersion=2",
                         Params),
                     Response);
}

Result<> AlbumRequest::Do(const Context& run) {
    return kit::Call(
        kGetAlbumResource,
        App(run, "/MIGUM2.0/v1.0/content/resourceinfo.do?needSimple=01&resourceType=2003", Params),
        Response);
}

Result<> PlaylistRequest::Do(const Context& run) {
    return kit::Call(
        kGetPlaylistResource,
        App(run, "/MIGUM2.0/v1.0/content/resourceinfo.do?needSimple=01&resourceType=2021", Params),
        Response);
}

SongURLRequest NewSongURLRequest(const Song& song) {
    SongURLRequest song_url;
    song_url.Params = {{"albumId", song.AlbumId},
                       {"contentId", song.ContentId},
                       {"copyrightId", song.CopyrightId},
                       {"lowerQualityContentId", song.ContentId},
                       {"resourceType", song.ResourceType}};
    return song_url;
}

Result<> SongURLRequest::Do(const Context& run) {
    kite::Value headers = AppHeaders(run.settings);
    headers.Set("channel", "1974356");
    return kit::Call(kGetSongURL,
                     App(run, "/MIGUM2.0/v2.0/content/listen-url?netType=01&toneFlag=HQ", Params,
                         std::move(headers)),
                     Response);
}

}  // namespace tunegrab::provider::migu
