// The Kugou requests: song, singer, album and playlist pages (an info
// request for the name, then the songs), and the signed song addresses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conf/settings.h"
#include "kite/client.h"
#include "provider/kit/prepare.h"
#include "provider/kit/routes.h"
#include "provider/kugou/model.h"
#include "provider/kugou/settings.h"
#include "provider/provider.h"

namespace tunegrab::provider::kugou {

// The songs of a page, the name of the directory they go to and, for an
// album, its cover.
struct Listing {
    std::string name;
    std::string cover;
    std::vector<Song> songs;
};

// The catalogue's answers for each kind of page, by the page's id: a song by
// its hash, through the original call, then the one current clients use.
Result<SongResponse> GetSong(const Context& run, const std::string& hash);
Result<Listing> GetArtist(const Context& run, const std::string& id);
Result<Listing> GetAlbum(const Context& run, const std::string& id);
Result<Listing> GetPlaylist(const Context& run, const std::string& id);

// The query of a hash's song-address request: the hash, signed with the
// MD5 of the hash and the signing suffix.
kite::Value SongURLQuery(const Settings& settings, const std::string& hash);

// The addresses of the file of the hash: the answer's, in its order. A sold
// song, by its answer's status or by an answer without an address, is
// unavailable with the reason.
kit::Outcome<kit::Addresses> GetSongAddresses(const Context& run, const std::string& hash);

// The songs, each named: those their list gives without a file name (the
// shared lists of 2026 may give no more than the hash) take theirs, and
// their better files' hashes, from the song's info, up to 16 at a time. A
// song whose info cannot be had keeps its hash as its name, so that it is
// still tried and reported.
std::vector<Song> NamedSongs(const Context& run, std::vector<Song> songs);

// A GET through the shared client with the options, status 200 required.
kite::Response GetOk(const Context& run, const std::string& address,
                     const std::vector<kite::RequestOption>& options);

// One track per song, in order, each with its address where one was found;
// up to 16 addresses are asked for at a time.
std::vector<Track> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                                 const std::string& save_path);

}  // namespace tunegrab::provider::kugou
