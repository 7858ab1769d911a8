#include "provider/kit/prepare.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "provider/context.h"
#include "provider/kit/routes.h"
#include "provider/netease/api.h"
#include "provider/netease/login.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::netease {
namespace {

// The __csrf cookie's value, which the levelled call repeats in its record.
std::string CsrfToken(const conf::Config& config) {
    for (const kite::Cookie& cookie : config.Cookies) {
        if (cookie.Name == "__csrf") return cookie.Value;
    }
    return {};
}

// The download call as the one route of its step, so that once it is gone
// the songs after it are not asked of it.
using DownloadRoutes = kit::Routes<DownloadURLResponse, std::int64_t, const std::string&>;

// The addresses at the level that the download call gives the songs, each
// asked on its own (16 at a time); a song it gives none stays without.
void FromTheDownloadCall(DownloadRoutes& download, const std::vector<std::int64_t>& ids,
                         const std::string& level, std::map<std::int64_t, SongURL>& by_id) {
    std::mutex mu;
    kit::ForEachConcurrently(ids.size(), [&](std::size_t i) {
        auto answer = download.Try(ids[i], level);
        if (!answer) {
            scribe::Debugf("{}: no {} address from the download call", answer.error().error.Text(),
                           level);
            return;
        }
        if (!answer->Data || answer->Data->URL.empty()) return;
        std::lock_guard lock(mu);
        by_id[ids[i]] = *answer->Data;
    });
}

// The address calls as steps of one route each: a health check tells how
// each fared, and one that is gone is not asked again in the preparation.
using SongURLRoutes = kit::Routes<SongURLResponse, const std::vector<std::int64_t>&>;
using LevelledRoutes =
    kit::Routes<SongURLResponse, const std::vector<std::int64_t>&, const std::string&>;

// The addresses of the songs: at the quality asked for where it is above
// the standard one, level by level down while entries come without an
// address, and the standard call for what is left (a health check asks it
// for every song, so that it is tried too, and keeps what came before). A
// later entry for the same id replaces an earlier one.
Result<std::map<std::int64_t, SongURL>> Addresses(const Context& run,
                                                  const std::vector<std::int64_t>& ids) {
    const std::string csrf = CsrfToken(run.config);
    DownloadRoutes download("DownloadURLRequest: GetDownloadURL",
                            {{"download/url/v1",
                              [&run, &csrf](std::int64_t id, const std::string& level) {
                                  return GetDownloadURL(run, id, level, csrf);
                              }}},
                            run.probe);
    LevelledRoutes levelled_call(
        "SongURLRequest: GetLevelledSongURL",
        {{"url/v1",
          [&run, &csrf](const std::vector<std::int64_t>& asked, const std::string& level) {
              return GetLevelledSongURLs(run, asked, level, csrf);
          }}},
        run.probe);
    SongURLRoutes standard_call(
        "SongURLRequest: GetSongURL",
        {{"player/url",
          [&run](const std::vector<std::int64_t>& asked) { return GetSongURLs(run, asked); }}},
        run.probe);
    std::map<std::int64_t, SongURL> by_id;
    std::vector<std::int64_t> missing = ids;
    const auto asked = std::ranges::find(conf::kQualities, run.config.Quality);
    for (auto level = asked;
         level != conf::kQualities.end() && level != conf::kQualities.begin() && !missing.empty();
         --level) {
        auto levelled = levelled_call.Try(missing, std::string(conf::QualityName(*level)));
        if (!levelled) {
            // The call of the standard level, which has answered for years,
            // is still there for all of them.
            scribe::Debugf("{}: falling back to the standard addresses",
                           levelled.error().error.Text());
            break;
        }
        std::vector<std::int64_t> free;  // free songs the call gave no address at this level
        for (const SongURL& entry : kit::Present(levelled->Data)) {
            if (!entry.URL.empty()) {
                by_id[entry.Id] = entry;
            } else if (entry.Fee == 0) {
                free.push_back(entry.Id);
            }
        }
        FromTheDownloadCall(download, free, std::string(conf::QualityName(*level)), by_id);
        std::erase_if(missing, [&](std::int64_t id) { return by_id.contains(id); });
    }
    // The standard call goes out as it always did, for none too.
    const bool probing = run.probe != nullptr;
    if (missing.empty() && !ids.empty() && !probing) return by_id;
    auto addresses = standard_call.Try(probing ? ids : missing);
    if (!addresses) {
        // The check's row tells it; what the levels gave is still checked.
        if (probing) return by_id;
        return std::unexpected(addresses.error().error);
    }
    for (const SongURL& entry : kit::Present(addresses->Data)) {
        if (!probing || !by_id.contains(entry.Id)) by_id[entry.Id] = entry;
    }
    return by_id;
}

}  // namespace

Result<std::vector<Track>> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                                         const std::string& save_path) {
    std::vector<Track> tracks;
    std::vector<std::int64_t> ids;  // of the songs not on disk yet
    for (const Song& song : songs) {
        Track track = TrackOf(song);
        track.SavePath = save_path;
        if (!kit::SavedBefore(run, track)) ids.push_back(song.Id);
        tracks.push_back(std::move(track));
    }
    std::map<std::int64_t, SongURL> by_id;
    if (!ids.empty() || songs.empty()) {
        auto addresses = Addresses(run, ids);
        if (!addresses) return std::unexpected(addresses.error());
        by_id = std::move(*addresses);
    }

    const bool logged_in = IsAuthenticated(run.config);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const Song& song = songs[i];
        Track& track = tracks[i];
        if (!track.SavedAs.empty()) continue;
        track.Lyrics = [id = song.Id](const Context& context) { return FetchLyrics(context, id); };
        if (const auto found = by_id.find(song.Id); found != by_id.end()) {
            const SongURL& entry = found->second;
            track.Playable = entry.Code == 200;
            track.DownloadURL = entry.URL;
            // What a visitor does not get of a song that is not free, a
            // login may give.
            if (entry.URL.empty() && entry.Fee.value_or(1) != 0 && !logged_in) {
                track.Playable = false;
                track.UnavailableReason = std::string(kNeedsLogin);
            }
            track.FileName = fetch::WithExtension(track.FileName, entry.Type);
            // A clip is never saved as the song; asked for, it is saved
            // under a name that says what it is.
            if (!entry.URL.empty() && entry.OnlyAPreview(song.Duration)) {
                kit::TakeAsPreview(track, run.config.DownloadPreviews);
            }
        }
    }
    return tracks;
}

}  // namespace tunegrab::provider::netease
