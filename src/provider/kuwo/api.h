// The Kuwo requests: song, artist, album and playlist pages, and the
// download address of one song.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conf/quality.h"
#include "kite/client.h"
#include "provider/kit/outcome.h"
#include "provider/kuwo/model.h"
#include "provider/kuwo/settings.h"
#include "provider/provider.h"

namespace tunegrab::provider::kuwo {

// The songs of a page, and the name of the directory they go to.
struct Listing {
    std::string name;
    std::vector<Song> songs;
};

// The catalogue's answers for each kind of page, by the page's id.
Result<Song> GetSong(const Context& run, const std::string& mid);
Result<Listing> GetArtist(const Context& run, const std::string& artist_id);
Result<Listing> GetAlbum(const Context& run, const std::string& album_id);
Result<Listing> GetPlaylist(const Context& run, const std::string& playlist_id);

// One song's download address from the web host, as it always was.
kit::Outcome<std::string> GetSongURL(const Context& run, std::int64_t rid);

// A player build that the mobile address call answers to, with what it
// sends beside it.
struct MobileSource {
    std::string name;    // the route's name: "mobi.s 5.0.0.0"
    std::string source;  // "kwplayer_ar_5.0.0.0_B_jiakong_vh.apk"
    std::string from;    // "PC" for the car player; empty: none sent
};

// The builds to try in turn: the one of the setting alone where it is set;
// otherwise 5.0.0.0, the car player's 6.0.0.9, then 5.1.0.0, as reports
// of 2026 found them answering.
std::vector<MobileSource> MobileSources(const Settings& settings);

// The same from the mobile host (mobi.s) as the build, which answers where
// the web call no longer does, at the quality asked for (standard 128k
// MP3, higher 192k, exhigh 320k, lossless FLAC): the song's own address and
// the format of its file. A placeholder (another song's id, bitrate 1, or
// a clip far shorter than the song's `seconds`) or a region Kuwo does not
// serve make the track unavailable; a lower bitrate than asked is taken,
// with a Debug line.
struct MobileFile {
    std::string url;
    std::string format;  // "mp3", "flac"
};
kit::Outcome<MobileFile> GetMobileURL(const Context& run, const MobileSource& source,
                                      std::int64_t rid, std::int64_t seconds,
                                      conf::Quality quality);

// A GET of the Kuwo web API at the path (and fixed query), its parameters
// added to the query, status 200 required.
kite::Response GetWebApi(const Context& run, std::string_view path, const kite::Value& params);

// The tracks of the songs, each with its download address, saved under
// `save_path`; up to 16 addresses are asked for at a time.
std::vector<Track> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                                 const std::string& save_path);

}  // namespace tunegrab::provider::kuwo
