#include "provider/qq/api.h"

#include "conf/settings.h"
#include "provider/client.h"
#include "provider/prepare.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::qq {
namespace {

std::string Catalogue(std::string_view path_and_query) {
    return "https://" + conf::GetSettings().qq_api_host + std::string(path_and_query);
}

}  // namespace

kite::Response request(const std::string& address,
                       const std::vector<kite::RequestOption>& options) {
    return GetWithStatusOk(QQ, address, options);
}

Result<> SongRequest::Do() {
    scribe::Debug("SongRequest: send GetSong api request");
    if (auto decoded =
            request(Catalogue("/v8/fcg-bin/fcg_play_single_song.fcg?platform=yqq&format=json"),
                    {kite::WithParams(Params)})
                .JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("SongRequest: GetSong api request error: %w", decoded.error()));
    }
    if (Response.Code != 0) {
        return std::unexpected(Errorf("SongRequest: GetSong api status error: %d", Response.Code));
    }
    return {};
}

Result<> ArtistRequest::Do() {
    scribe::Debug("ArtistRequest: send GetArtist api request");
    if (auto decoded = request(Catalogue("/v8/fcg-bin/fcg_v8_singer_track_cp.fcg?begin=0&num=50&"
                                         "order=listen&newsong=1&platform=yqq&format=json"),
                               {kite::WithParams(Params)})
                           .JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("ArtistRequest: GetArtist api request error: %w", decoded.error()));
    }
    if (Response.Code != 0) {
        return std::unexpected(
            Errorf("ArtistRequest: GetArtist api status error: %d", Response.Code));
    }
    if (Present(Response.Data.List).empty()) {
        return std::unexpected(Error("ArtistRequest: empty artist data"));
    }
    return {};
}

Result<> AlbumRequest::Do() {
    scribe::Debug("AlbumRequest: send album api request");
    if (auto decoded = request(Catalogue("/v8/fcg-bin/fcg_v8_album_detail_cp.fcg?newsong=1&"
                                         "platform=yqq&format=json"),
                               {kite::WithParams(Params)})
                           .JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("AlbumRequest: GetAlbum api request error: %w", decoded.error()));
    }
    if (Response.Code != 0) {
        return std::unexpected(
            Errorf("AlbumRequest: GetAlbum api status error: %d", Response.Code));
    }
    if (Present(Response.Data.GetSongInfo).empty()) {
        return std::unexpected(Error("AlbumRequest: empty album data"));
    }
    return {};
}

Result<> PlaylistRequest::Do() {
    scribe::Debug("PlaylistRequest: send playlist api request");
    if (auto decoded = request(Catalogue("/v8/fcg-bin/fcg_v8_playlist_cp.fcg?newsong=1&"
                                         "platform=yqq&format=json"),
                               {kite::WithParams(Params)})
                           .JSON(Response);
        !decoded) {
        return std::unexpected(
            Errorf("PlaylistRequest: GetPlaylist api request error: %w", decoded.error()));
    }
    if (Response.Code != 0) {
        return std::unexpected(
            Errorf("PlaylistRequest: GetPlaylist api status error: %d", Response.Code));
    }
    if (Present(Response.Data.CDList).empty()) {
        return std::unexpected(Error("PlaylistRequest: empty playlist data"));
    }
    return {};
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

Result<> SongURLRequest::Do() {
    scribe::Debug("SongURLRequest: send GetSongURL api request");
    const std::string address =
        "https://" + conf::GetSettings().qq_unified_api_host + "/cgi-bin/musicu.fcg";
    if (auto decoded = request(address, {kite::WithParams(Params)}).JSON(Response); !decoded) {
        return std::unexpected(
            Errorf("SongURLRequest: GetSongURL api request error: %w", decoded.error()));
    }
    if (Response.Code != 0) {
        return std::unexpected(
            Errorf("SongURLRequest: GetSongURL api status error: %d", Response.Code));
    }
    return {};
}

}  // namespace tunegrab::provider::qq
