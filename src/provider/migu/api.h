// The Migu requests: song (a song-id lookup first), artist, album and
// playlist pages, and the listen address of one song.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kite/client.h"
#include "provider/kit/outcome.h"
#include "provider/migu/model.h"
#include "provider/page.h"
#include "provider/provider.h"

namespace tunegrab::provider::migu {

// The songs of a page, and the name of the directory they go to.
struct Listing {
    std::string name;
    std::vector<Song> songs;
};

// The catalogue's answers for each kind of page, by the page's id: a song
// by its copyright id (the older pages), its song id or its content id
// (today's).
Result<SongResponse> GetSong(const Context& run, const std::string& id, IdForm form);
Result<Listing> GetArtist(const Context& run, const std::string& singer_id);
Result<AlbumResponse> GetAlbum(const Context& run, const std::string& id);
Result<PlaylistResponse> GetPlaylist(const Context& run, const std::string& id);

// The query of a song's listen-address request, as the older call takes it.
kite::Value ListenQuery(const Song& song);

// The listen routes: the older call first, then today's. Each asks for the
// song at the tone ("PQ" 128k, "HQ" 320k, "SQ" lossless).
struct ListenRoute {
    std::string_view name;
    kit::Outcome<SongURLResponse> (*call)(const Context& run, const Song& song,
                                          std::string_view tone);
    bool older;  // the call of old, which has its own default tone
};
extern const std::array<ListenRoute, 6> kListenRoutes;

// A GET through the shared client with the parameters and headers, status
// 200 required.
kite::Response GetOk(const Context& run, const std::string& address, const kite::Value& params,
                     const kite::Value& headers);

// One track per song, in order, each with its listen address when one was
// given; up to 16 addresses are asked for at a time.
std::vector<Track> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                                 const std::string& save_path);

}  // namespace tunegrab::provider::migu
