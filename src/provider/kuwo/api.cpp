#include "provider/kuwo/api.h"

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/prepare.h"

namespace tunegrab::provider::kuwo {
namespace {

template <class Answer>
using Step = kit::Step<Answer>;

template <class Answer>
bool NoSongs(const Answer& answer) {
    return kit::Present(answer.Data.MusicList).empty();
}

constexpr Step<SongResponse> kGetSong{
    .request = "SongRequest",
    .name = "GetSong",
    .empty = [](const SongResponse& answer) { return !answer.Data; },
    .empty_error = "empty song data"};
// The artist's name: its failed exchange is passed on as it is.
constexpr Step<ArtistInfoResponse> kGetArtistInfo{
    .request = "ArtistRequest", .name = "GetArtistInfo", .wrap_exchange_error = false};
constexpr Step<ArtistResponse> kGetArtistSongs{
    .request = "ArtistRequest",
    .name = "GetArtistSongs",
    .empty = [](const ArtistResponse& answer) { return kit::Present(answer.Data.List).empty(); },
    .empty_error = "empty artist data"};
constexpr Step<AlbumResponse> kGetAlbum{.request = "AlbumRequest",
                                        .name = "GetAlbum",
                                        .empty = NoSongs<AlbumResponse>,
                                        .empty_error = "empty album data"};
constexpr Step<PlaylistResponse> kGetPlaylist{.request = "PlaylistRequest",
                                              .name = "GetPlaylist",
                                              .empty = NoSongs<PlaylistResponse>,
                                              .empty_error = "empty playlist data"};
constexpr Step<SongURLResponse> kGetSongURL{
    .request = "SongURLRequest",
    .name = "GetSongURL",
    .empty = [](const SongURLResponse& answer) { return answer.URL.empty(); },
    .empty_error = "song url unavailable"};

constexpr Step<MobileURLResponse> kGetMobileURL{.request = "MobileURLRequest",
                                                .name = "GetSongURL"};

// The exchange of a GET of the web API at the path, for kit::Call.
auto Get(const Context& run, std::string_view path, const kite::Value& params) {
    return [&run, path, &params] { return request(run, path, params); };
}

}  // namespace

kite::Response request(const Context& run, std::string_view path, const kite::Value& params) {
    const std::string address = "http://" + run.settings.kuwo_web_host + std::string(path);
    return run.client.GetWithStatusOk(Service::Kuwo, address, {kite::WithParams(params)});
}

Result<> SongRequest::Do(const Context& run) {
    return kit::Call(kGetSong, Get(run, "/api/www/music/musicInfo", Params), Response);
}

Result<> ArtistRequest::Do(const Context& run) {
    ArtistInfoResponse info;
    const kite::Value info_params{{"artistid", artistId}};
    if (auto found =
            kit::Call(kGetArtistInfo, Get(run, "/api/www/artist/artist", info_params), info);
        !found) {
        return std::unexpected(found.error());
    }
    artistName = info.Data.Name;
    return kit::Call(kGetArtistSongs, Get(run, "/api/www/artist/artistMusic?pn=1&rn=50", Params),
                     Response);
}

Result<> AlbumRequest::Do(const Context& run) {
    return kit::Call(kGetAlbum, Get(run, "/api/www/album/albumInfo?pn=1&rn=9999", Params),
                     Response);
}

Result<> PlaylistRequest::Do(const Context& run) {
    return kit::Call(kGetPlaylist, Get(run, "/api/www/playlist/playListInfo?pn=1&rn=9999", Params),
                     Response);
}

SongURLRequest NewSongURLRequest(std::int64_t rid) {
    SongURLRequest song_url;
    song_url.Params.Set("rid", std::to_string(rid));
    return song_url;
}

kit::Outcome<> SongURLRequest::Do(const Context& run) {
    return kit::Call(kGetSongURL,
                     Get(run, "/url?format=mp3&response=url&type=convert_url3&br=128kmp3", Params),
                     Response);
}

MobileURLRequest NewMobileURLRequest(const conf::Settings& settings, std::int64_t rid) {
    MobileURLRequest request;
    request.Rid = rid;
    request.Params = kite::Value{
        {"f", "web"},      {"type", "convert_url_with_sign"},       {"rid", std::to_string(rid)},
        {"br", "128kmp3"}, {"source", settings.kuwo_mobile_source}, {"user", "0"}};
    return request;
}

kit::Outcome<std::string> MobileURLRequest::Do(const Context& run) {
    const std::string address = "http://" + run.settings.kuwo_mobile_host + "/mobi.s";
    auto called = kit::Call(
        kGetMobileURL,
        [&] {
            return run.client.GetWithStatusOk(Service::Kuwo, address, {kite::WithParams(Params)});
        },
        Response);
    if (!called) {
        if (Response.Code == 407) return std::unexpected(kit::Unavailable(Response.Text()));
        return std::unexpected(called.error());
    }
    if (!Response.Data || Response.Data->URL.empty() || Response.Data->URL == "None") {
        return std::unexpected(kit::CallError{kit::Failure::kRefused,
                                              Error("MobileURLRequest: song url unavailable")});
    }
    // A short clip or an advert stands in for songs Kuwo will not give.
    if (Response.Data->Rid != Rid || Response.Data->Bitrate == 1) {
        return std::unexpected(kit::Unavailable("Kuwo offers only a placeholder for this song"));
    }
    // The query writes "=" as "$"; the file comes without it.
    std::string url = Response.Data->URL;
    if (const std::size_t query = url.find('?');
        query != std::string::npos && url.find('$', query) != std::string::npos) {
        url.resize(query);
    }
    return url;
}

}  // namespace tunegrab::provider::kuwo
