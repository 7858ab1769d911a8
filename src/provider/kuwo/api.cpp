#include "provider/kuwo/api.h"

#include "conf/settings.h"
#include "provider/client.h"
#include "provider/prepare.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::kuwo {

kite::Response request(std::string_view path, const kite::Value& params) {
    const std::string address = "http://" + conf::GetSettings().kuwo_web_host + std::string(path);
    return GetWithStatusOk(Kuwo, address, {kite::WithParams(params)});
}

Result<> SongRequest::Do() {
    scribe::Debug("SongRequest: send GetSong api request");
    if (auto decoded = request("/api/www/music/musicInfo", Params).JSON(Response); !decoded) {
        return std::unexpected(
            Errorf("SongRequest: GetSong api request error: %w", decoded.error()));
    }
    if (Response.Code != 200) {
        return std::unexpected(
            Errorf("SongRequest: GetSong api status error: %d: %s", Response.Code, Response.Msg));
    }
    if (!Response.Data) return std::unexpected(Error("SongRequest: empty song data"));
    return {};
}

Result<> ArtistRequest::Do() {
    scribe::Debug("ArtistRequest: send GetArtistInfo api request");
    ArtistInfoResponse info;
    if (auto decoded = request("/api/www/artist/artist", {{"artistid", artistId}}).JSON(info);
        !decoded) {
        return decoded;
    }
    if (info.Code != 200) {
        return std::unexpected(
            Errorf("ArtistRequest: GetArtistInfo api status error: %d: %s", info.Code, info.Msg));
    }
    artistName = info.Data.Name;

    scribe::Debug("ArtistRequest: send GetArtistSongs api request");
    if (auto decoded = request("/api/www/artist/artistMusic?pn=1&rn=50", Params).JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("ArtistRequest: GetArtistSongs api request error: %w", decoded.error()));
    }
    if (Response.Code != 200) {
        return std::unexpected(Errorf("ArtistRequest: GetArtistSongs api status error: %d: %s",
                                      Response.Code, Response.Msg));
    }
    if (Present(Response.Data.List).empty()) {
        return std::unexpected(Error("ArtistRequest: empty artist data"));
    }
    return {};
}

Result<> AlbumRequest::Do() {
    scribe::Debug("AlbumRequest: send GetAlbum api request");
    if (auto decoded = request("/api/www/album/albumInfo?pn=1&rn=9999", Params).JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("AlbumRequest: GetAlbum api request error: %w", decoded.error()));
    }
    if (Response.Code == 200) {
        if (Present(Response.Data.MusicList).empty()) {
            return std::unexpected(Error("AlbumRequest: empty album data"));
        }
        return {};
    }
    return std::unexpected(
        Errorf("AlbumRequest: GetAlbum api status error: %d: %s", Response.Code, Response.Msg));
}

Result<> PlaylistRequest::Do() {
    scribe::Debug("PlaylistRequest: send GetPlaylist api request");
    if (auto decoded =
            request("/api/www/playlist/playListInfo?pn=1&rn=9999", Params).JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("PlaylistRequest: GetPlaylist api request error: %w", decoded.error()));
    }
    if (Response.Code == 200) {
        if (Present(Response.Data.MusicList).empty()) {
            return std::unexpected(Error("PlaylistRequest: empty playlist data"));
        }
        return {};
    }
    return std::unexpected(Errorf("PlaylistRequest: GetPlaylist api status error: %d: %s",
                                  Response.Code, Response.Msg));
}

SongURLRequest NewSongURLRequest(std::int64_t rid) {
    SongURLRequest song_url;
    song_url.Params.Set("rid", std::to_string(rid));
    return song_url;
}

Result<> SongURLRequest::Do() {
    scribe::Debug("SongURLRequest: send GetSongURL api request");
    if (auto decoded = request("/url?format=mp3&response=url&type=convert_url3&br=128kmp3", Params)
                           .JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("SongURLRequest: GetSongURL api request error: %w", decoded.error()));
    }
    if (Response.Code == 200) {
        if (Response.URL.empty())
            return std::unexpected(Error("SongURLRequest: song url unavailable"));
        return {};
    }
    return std::unexpected(
        Errorf("SongURLRequest: GetSongURL api status error: %d, %s", Response.Code, Response.Msg));
}

}  // namespace tunegrab::provider::kuwo
