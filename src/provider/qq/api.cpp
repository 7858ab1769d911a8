#include "provider/qq/api.h"

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/prepare.h"

namespace tunegrab::provider::qq {
namespace {

template <class Answer>
using Step = kit::Step<Answer>;

constexpr Step<SongResponse> kGetSong{.request = "SongRequest", .name = "GetSong"};
constexpr Step<SingerResponse> kGetArtist{
    .request = "ArtistRequest",
    .name = "GetArtist",
    .empty = [](const SingerResponse& answer) { return kit::Present(answer.Data.List).empty(); },
    .empty_error = "empty artist data"};
constexpr Step<AlbumResponse> kGetAlbum{
    .request = "AlbumRequest",
    .name = "GetAlbum",
    .empty =
        [](const AlbumResponse& answer) { return kit::Present(answer.Data.GetSongInfo).empty(); },
    .empty_error = "empty album data",
    .sent_as = "album"};
constexpr Step<PlaylistResponse> kGetPlaylist{
    .request = "PlaylistRequest",
    .name = "GetPlaylist",
    .empty =
        [](const PlaylistResponse& answer) { return kit::Present(answer.Data.CDList).empty(); },
    .empty_error = "empty playlist data",
    .sent_as = "playlist"};
constexpr Step<SongURLResponse> kGetSongURL{.request = "SongURLRequest", .name = "GetSongURL"};

// The exchange of a GET of the catalogue API, for kit::Call.
auto Catalogue(const Context& run, std::string_view path_and_query, const kite::Value& params) {
    return [&run, path_and_query, &params] {
        return request(run, "https://" + run.settings.qq_api_host + std::string(path_and_query),
                       {kite::WithParams(params)});
    };
}

}  // namespace

kite::Response request(const Context& run, const std::string& address,
                       const std::vector<kite::RequestOption>& options) {
    return run.client.GetWithStatusOk(Service::QQ, address, options);
}

Result<> SongRequest::Do(const Context& run) {
    return kit::Call(
        kGetSong,
        Catalogue(run, "/v8/fcg-bin/fcg_play_single_song.fcg?platform=yqq&format=json", Params),
        Response);
}

Result<> ArtistRequest::Do(const Context& run) {
    return kit::Call(kGetArtist,
                     Catalogue(run,
                               "/v8/fcg-bin/fcg_v8_singer_track_cp.fcg?begin=0&num=50&"
                               "order=listen&newsong=1&platform=yqq&format=json",
                               Params),
                     Response);
}

Result<> AlbumRequest::Do(const Context& run) {
    return kit::Call(kGetAlbum,
                     Catalogue(run,
                               "/v8/fcg-bin/fcg_v8_album_detail_cp.fcg?newsong=1&"
                               "platform=yqq&format=json",
                               Params),
                     Response);
}

Result<> PlaylistRequest::Do(const Context& run) {
    return kit::Call(kGetPlaylist,
                     Catalogue(run,
                               "/v8/fcg-bin/fcg_v8_playlist_cp.fcg?newsong=1&"
                               "platform=yqq&format=json",
                               Params),
                     Response);
}

SongURLRequest NewSongURLRequest(std::string_view guid, const std::vector<std::string>& mids) {
    // Members inserted in ascending key order, so that they are written so.
    nlohmann::ordered_json param;
    param["guid"] = guid;
    param["loginflag"] = 1;
    param["platform"] = "20";
    param["songmid"] = mids;
    param["uin"] = "0";
    nlohmann::ordered_json req0;
    req0["method"] = "CgiGetVkey";
    req0["module"] = "vkey.GetVkeyServer";
    req0["param"] = std::move(param);
    nlohmann::ordered_json document;
    document["req0"] = std::move(req0);

    SongURLRequest song_url;
    song_url.Params.Set("data", utils::WriteJson(document, -1));
    return song_url;
}

Result<> SongURLRequest::Do(const Context& run) {
    const std::string address =
        "https://" + run.settings.qq_unified_api_host + "/cgi-bin/musicu.fcg";
    return kit::Call(
        kGetSongURL, [&] { return request(run, address, {kite::WithParams(Params)}); }, Response);
}

}  // namespace tunegrab::provider::qq
