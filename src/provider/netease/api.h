// The NetEase requests: song, artist, album and playlist pages, song
// addresses and the phone login. Every call is an encrypted form post.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kite/client.h"
#include "provider/kit/outcome.h"
#include "provider/netease/model.h"
#include "provider/provider.h"
#include "utils/json_record.h"

namespace tunegrab::provider::netease {

// The catalogue's answers, by the ids of the page or its songs: the songs
// in the order of the answer.
Result<std::vector<Song>> GetSongs(const Context& run, const std::vector<std::int64_t>& ids);
Result<ArtistResponse> GetArtist(const Context& run, std::int64_t id);
Result<AlbumResponse> GetAlbum(const Context& run, std::int64_t id);
Result<PlaylistResponse> GetPlaylist(const Context& run, std::int64_t id);

// The songs' addresses at the standard level.
kit::Outcome<SongURLResponse> GetSongURLs(const Context& run, const std::vector<std::int64_t>& ids);
// The same at a level above it.
kit::Outcome<SongURLResponse> GetLevelledSongURLs(const Context& run,
                                                  const std::vector<std::int64_t>& ids,
                                                  std::string level, std::string csrf_token);
// One song's address at a level from the download call, through which free
// songs reach levels that the address call keeps from them.
kit::Outcome<DownloadURLResponse> GetDownloadURL(const Context& run, std::int64_t id,
                                                 std::string level, std::string csrf_token);

// The song's lyrics (LRC text); empty where it has none or the call fails
// (with a Debug line): a missing lyric fails nothing.
std::string FetchLyrics(const Context& run, std::int64_t id);

// Posts the encrypted parameter record to the path on the NetEase web host
// and requires status 200. A record that cannot be encrypted fails before
// anything is sent.
kite::Response PostWeapi(const Context& run, std::string_view path,
                         const nlohmann::ordered_json& params,
                         std::vector<kite::RequestOption> options = {});

// Posts the form to the path of the plain API on the NetEase web host, with
// the options, and requires status 200.
kite::Response PostApi(const Context& run, std::string_view path, const kite::Value& form,
                       std::vector<kite::RequestOption> options = {});

template <class Params>
kite::Response PostWeapi(const Context& run, std::string_view path, const Params& params) {
    auto json = utils::EncodeJson(params);
    if (!json) {
        kite::Response failed;
        failed.Err = json.error();
        return failed;
    }
    return PostWeapi(run, path, *json);
}

// The tracks of the songs with their download addresses, from one song
// address call for the whole list.
Result<std::vector<Track>> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                                         const std::string& save_path);

}  // namespace tunegrab::provider::netease
