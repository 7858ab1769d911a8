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

Result<> SongURLRequest::Do(const Context& run) {
    return kit::Call(kGetSongURL,
                     Get(run, "/url?format=mp3&response=url&type=convert_url3&br=128kmp3", Params),
                     Response);
}

}  // namespace tunegrab::provider::kuwo
