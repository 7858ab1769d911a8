/*
 * Asks the Kugou web interfaces for a page's songs, a song's details and its download addresses.
 * RunPage serves artists, albums and playlists alike, driven by a PageSteps table for each: first
 * the info request for the name, then the songs. NamedSongs fills in songs that a list gave
 * without a file name by calling GetSong, which has two routes to try. GetSongAddresses makes the
 * signed request for one song and tells a sold song apart from other failures. The hosts and the
 * signing suffix come from the run's settings.
 */
#include "provider/kugou/api.h"

#include <array>

#include "provider/context.h"
#include "provider/kit/call.h"
#include "provider/kit/prepare.h"
#include "utils/digest.h"

namespace tunegrab::provider::kugou {
namespace {

// Origin and Referer naming the host that the request goes to.
kite::RequestOption FromHost(const std::string& host) {
    return kite::WithHeaders({{"Origin", "http://" + host}, {"Referer", "http://" + host}});
}

// Null entries do not count, so a list holding nothing but nulls is empty too.
bool NoSongs(const SongsResponse& answer) { return kit::Present(answer.Data.Info).empty(); }

// A page's info request (for its name) and its songs request. The info
// request passes its failed exchange on as it is.
template <class Info>
struct PageSteps {
    // `info` and `songs` hold how each call is named and checked, the fields below what is sent.
    // RunPage joins the two, so another kind of page needs only a table of its own and an info
    // type with a Data member.
    kit::Step<Info> info;
    kit::Step<SongsResponse> songs;
    // A pointer to a member of whatever type Info::Data has; it lets the one RunPage read
    // SingerName, AlbumName or SpecialName.
    std::string decltype(Info::Data)::*name;  // the page's name in the info answer
    std::string_view info_path;
    std::string_view info_parameter;
    std::string_view songs_path;
    bool songs_from_host;  // whether the songs request carries Origin and Referer
};

// Only page 1 with a page size of 50 is asked for, and no request for a later page follows.
constexpr PageSteps<ArtistInfoResponse> kArtistPage{
    .info = {.request = "ArtistRequest", .name = "GetArtistInfo", .wrap_exchange_error = false},
    .songs = {.request = "ArtistRequest",
              .name = "GetArtistSongs",
              .empty = NoSongs,
              .empty_error = "empty artist data"},
    .name = &Artist::SingerName,
    .info_path = "/api/v3/singer/info",
    .info_parameter = "singerid",
    .songs_path = "/api/v3/singer/song?page=1&pagesize=50",
    .songs_from_host = true};
constexpr PageSteps<AlbumInfoResponse> kAlbumPage{
    .info = {.request = "AlbumRequest", .name = "GetAlbumInfo", .wrap_exchange_error = false},
    .songs = {.request = "AlbumRequest",
              .name = "GetAlbumSongs",
              .empty = NoSongs,
              .empty_error = "empty album data"},
    .name = &Album::AlbumName,
    .info_path = "/api/v3/album/info",
    .info_parameter = "albumid",
    .songs_path = "/api/v3/album/song?page=1&pagesize=-1",
    .songs_from_host = true};
// The one page whose songs request goes without Origin and Referer; its info request still carries
// them.
constexpr PageSteps<PlaylistInfoResponse> kPlaylistPage{
    .info = {.request = "PlaylistRequest", .name = "GetPlaylistInfo", .wrap_exchange_error = false},
    .songs = {.request = "PlaylistRequest",
              .name = "GetPlaylistSongs",
              .empty = NoSongs,
              .empty_error = "empty playlist data"},
    .name = &Playlist::SpecialName,
    .info_path = "/api/v3/special/info",
    .info_parameter = "specialid",
    .songs_path = "/api/v3/special/song?page=1&pagesize=-1",
    .songs_from_host = false};

// No `empty` test is set, so callers have to check the fields they need themselves, as NamedSongs
// does with FileName.
constexpr kit::Step<SongResponse> kGetSong{.request = "SongRequest", .name = "GetSong"};

// `name` is what the fallback lines and the probe show; `path` already holds a query, to which
// GetSong adds the hash.
struct SongInfoRoute {
    std::string_view name;
    std::string_view path;  // on the mobile host
};
// The original call first, then the one current clients use.
constexpr std::array<SongInfoRoute, 2> kSongInfoRoutes = {{
    {"get_song_info", "/api/v1/song/get_song_info?cmd=playInfo"},
    {"getSongInfo.php", "/app/i/getSongInfo.php?cmd=playInfo"},
}};

// An answer without an address is a sold song's (see GetSongAddresses).
constexpr kit::Step<SongURLResponse> kGetSongURL{.request = "SongURLRequest", .name = "GetSongURL"};

// The info request for the page's name (and, where it names an image with
// "{size}" in its address, its cover), then its songs.
template <class Info>
Result<Listing> RunPage(const Context& run, const PageSteps<Info>& page, const std::string& id) {
    const std::string host = run.services.kugou.catalogue_api_host;
    const std::string base = "http://" + host;
    const kite::Value params{{std::string(page.info_parameter), id}};
    Info info;
    // The info request comes first and must succeed: when it fails, its error is returned and the
    // songs are not asked for.
    if (auto found = kit::Call(
            page.info,
            [&] {
                return GetOk(run, base + std::string(page.info_path),
                             {kite::WithParams(params), FromHost(host)});
            },
            info);
        !found) {
        return std::unexpected(found.error());
    }
    Listing listing;
    listing.name = info.Data.*page.name;
    // Compiled only for info types whose Data has an ImgURL; for the others the cover keeps its
    // default.
    if constexpr (requires { info.Data.ImgURL; }) {
        listing.cover = info.Data.ImgURL;
        if (const std::size_t size = listing.cover.find("{size}"); size != std::string::npos) {
            // 6 is the length of "{size}". Only the first one is replaced: "covers/{size}/a.jpg"
            // becomes "covers/480/a.jpg".
            listing.cover.replace(size, 6, "480");
        }
    }
    // The songs request sends the same id parameter as the info request, on top of the paging
    // values already in songs_path.
    std::vector<kite::RequestOption> options = {kite::WithParams(params)};
    if (page.songs_from_host) options.push_back(FromHost(host));
    SongsResponse songs;
    if (auto found = kit::Call(
            page.songs, [&] { return GetOk(run, base + std::string(page.songs_path), options); },
            songs);
        !found) {
        return std::unexpected(found.error());
    }
    // Null entries are dropped here, so code that uses the listing gets plain songs in the order
    // of the answer.
    listing.songs = kit::Present(songs.Data.Info);
    return listing;
}

}  // namespace

// Each request in this file goes through here, so all of them are made as Service::Kugou and have
// their status checked.
kite::Response GetOk(const Context& run, const std::string& address,
                     const std::vector<kite::RequestOption>& options) {
    return run.client.GetWithStatusOk(Service::Kugou, address, options);
}

Result<SongResponse> GetSong(const Context& run, const std::string& hash) {
    const std::string host = run.services.kugou.mobile_api_host;
    const kite::Value params{{"hash", hash}};
    // Each route gives an answer of its own: one that fails leaves nothing
    // behind.
    std::vector<kit::Route<SongResponse>> ways;
    for (const SongInfoRoute& route : kSongInfoRoutes) {
        // The lambdas refer to host and params, locals of this function, so the routes must not
        // outlive the call. The path is copied, as it differs from route to route.
        ways.push_back({std::string(route.name), [&run, &host, &params, path = route.path] {
                            return kit::Fetch(kGetSong, [&] {
                                return GetOk(run, "http://" + host + std::string(path),
                                             {kite::WithParams(params), FromHost(host)});
                            });
                        }});
    }
    kit::Routes<SongResponse> song_info(fmt::format("{}: {}", kGetSong.request, kGetSong.name),
                                        std::move(ways), run.probe);
    return kit::Plain(song_info.Try());
}

// Takes the songs by value and returns them in the same order. Each task writes only to its own
// songs[i], and the vector is not resized meanwhile, so no lock is needed.
std::vector<Song> NamedSongs(const Context& run, std::vector<Song> songs) {
    kit::ForEachConcurrently(songs.size(), [&](std::size_t i) {
        Song& song = songs[i];
        // A song that came with a name costs no request, and its other fields stay as they are
        // even if empty.
        if (!song.FileName.empty()) return;
        auto info = GetSong(run, song.Hash);
        // A failed lookup is not passed on: the hash stands in as the name, so one song without
        // details does not fail the list.
        if (!info || info->FileName.empty()) {
            song.FileName = song.Hash;
            return;
        }
        song.FileName = info->FileName;
        // Only gaps are filled: what the list already said of type, hashes or length wins over the
        // details, and a duration of 0 counts as a gap.
        if (song.ExtName.empty()) song.ExtName = info->ExtName;
        if (song.HQHash.empty()) song.HQHash = info->Extra.HQHash;
        if (song.SQHash.empty()) song.SQHash = info->Extra.SQHash;
        if (song.Duration == 0) song.Duration = info->TimeLength;
    });
    return songs;
}

Result<Listing> GetArtist(const Context& run, const std::string& id) {
    return RunPage(run, kArtistPage, id);
}

Result<Listing> GetAlbum(const Context& run, const std::string& id) {
    return RunPage(run, kAlbumPage, id);
}

Result<Listing> GetPlaylist(const Context& run, const std::string& id) {
    return RunPage(run, kPlaylistPage, id);
}

// The key is the MD5 in hex of the hash with the suffix directly after it. It depends on the exact
// text of the hash, so the same string has to be sent as `hash` and signed.
kite::Value SongURLQuery(const Settings& settings, const std::string& hash) {
    return {{"hash", hash}, {"key", utils::Md5Hex(hash + settings.signing_suffix)}};
}

kit::Outcome<kit::Addresses> GetSongAddresses(const Context& run, const std::string& hash) {
    const std::string host = run.services.kugou.song_address_host;
    const kite::Value query = SongURLQuery(run.services.kugou, hash);
    // Declared outside the call because its status is read further down even when the call has
    // failed.
    SongURLResponse answer;
    auto found = kit::Call(
        kGetSongURL,
        [&] {
            return GetOk(run, "http://" + host + "/i/v2/?pid=2&behavior=play&cmd=25",
                         {kite::WithParams(query), FromHost(host)});
        },
        answer);
    // A sold song, by its answer's status or by an answer without an
    // address.
    if (!found) {
        // Asked before the general error is passed on, so that a sold song is told as unavailable,
        // with its reason, and not as a failed request.
        if (answer.Sold()) return std::unexpected(kit::Unavailable(std::string(kSoldReason)));
        return std::unexpected(found.error());
    }
    // This also keeps the rule that Addresses holds at least one address: PrepareEach takes
    // urls.front() without looking.
    if (answer.URL.empty()) {
        return std::unexpected(kit::Unavailable(std::string(kSoldReason)));
    }
    // The type goes along because the file's extension follows it; an empty one leaves the file
    // name as it was.
    return kit::Addresses{answer.URL, answer.ExtName};
}

}  // namespace tunegrab::provider::kugou
