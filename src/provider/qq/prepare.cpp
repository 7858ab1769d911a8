#include "provider/kit/prepare.h"

#include <fmt/format.h>

#include <array>
#include <map>
#include <memory>

#include "provider/context.h"
#include "provider/qq/api.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::qq {
namespace {

constexpr std::size_t kBatch = 10;

// A quality above the standard one: the prefix and extension of its files.
struct Level {
    conf::Quality quality;
    std::string_view prefix;
    std::string_view extension;
};

// Best first. QQ Music has no file between the standard and the 320k one,
// so "higher" asks for the standard file.
constexpr std::array<Level, 2> kLevels = {{
    {conf::Quality::kLossless, "F000", "flac"},
    {conf::Quality::kExhigh, "M800", "mp3"},
}};

// The levels to ask for, best first: the asked one and those below it.
std::span<const Level> LevelsFor(conf::Quality quality) {
    for (std::size_t i = 0; i < kLevels.size(); ++i) {
        if (kLevels[i].quality == quality) return std::span(kLevels).subspan(i);
    }
    return {};
}

std::string DownloadAddress(const Settings& settings, const std::string& stem,
                            const std::string& key) {
    return "http://" + settings.media_host + "/" + settings.mobile_media_host + "/M500" + stem +
           ".mp3?guid=" + std::string(kGuid) + "&vkey=" + key + "&uin=0&fromtag=8";
}

// The media hosts of the key answers: those an answer names, else those
// of today's CDN dispatch (asked once), else the stream host setting.
class MediaHosts {
public:
    explicit MediaHosts(const Context& run) : run_(run) {}

    std::vector<std::string> Of(const VkeyData& keys) {
        std::vector<std::string> hosts = UsableMediaHosts(keys.Sip);
        if (!hosts.empty()) return hosts;
        if (!dispatched_) dispatched_ = DispatchedMediaHosts(run_);
        if (!dispatched_->empty()) return *dispatched_;
        return {"https://" + run_.services.qq.stream_host + "/"};
    }

private:
    const Context& run_;
    std::optional<std::vector<std::string>> dispatched_;
};

// What the key answers gave a song.
struct Found {
    std::vector<std::string> addresses;  // in the order to try them
    std::string type = "mp3";            // that of the first address
    bool built_first = false;            // the first is built from the key
    bool trial = false;                  // the service gives only its trial clip
    std::string reason;                  // why there is none, where none
};

// Whether the file a key answer names is QQ Music's trial clip of the song.
bool IsTrial(const MidURLInfo& entry) { return entry.Purl.starts_with("RS02"); }

// Why an entry without a file gives none, as the user can act on it: a
// login, where none is stored; an account that may have it, where one is.
std::string NoFileReason(const MidURLInfo& entry, bool logged_in) {
    if (entry.Result != 0 && entry.Result != 104003) return entry.NoKeyReason();
    const std::string code = entry.Result != 0 ? std::to_string(entry.Result) + ": " : "";
    return code + (logged_in ? "needs a QQ Music VIP account"
                             : "QQ Music gives this file only to logged-in users: import your "
                               "browser's cookies with -cookies FILE");
}

// The file a key request names for a song at a level: the prefix, the
// media mid (or, where that is not known, the song mid twice) and the
// extension.
std::string FileNameAt(const Level& level, const Song& song) {
    const std::string& media = song.File.MediaMid;
    return fmt::format("{}{}.{}", level.prefix, media.empty() ? song.Mid + song.Mid : media,
                       level.extension);
}

// Asks the level's files of the songs that have no address yet, batch by
// batch; a failing call leaves the rest to the standard files.
void FindAtLevel(KeyRoutes& routes, MediaHosts& media, const Level& level,
                 const std::vector<Song>& songs, std::map<std::string, Found>& found) {
    std::vector<const Song*> wanted;
    for (const Song& song : songs) {
        if (!found.contains(song.Mid)) wanted.push_back(&song);
    }
    for (std::size_t start = 0; start < wanted.size(); start += kBatch) {
        std::vector<std::string> mids;
        std::vector<std::string> names;
        for (std::size_t i = start; i < std::min(start + kBatch, wanted.size()); ++i) {
            mids.push_back(wanted[i]->Mid);
            names.push_back(FileNameAt(level, *wanted[i]));
        }
        auto keys = routes.Fetch(mids, names);
        if (!keys) {
            scribe::Debugf("QQ Music {} files not to be had: {}", conf::QualityName(level.quality),
                           keys.error().error.Text());
            return;
        }
        const auto hosts = media.Of(*keys);
        for (const MidURLInfo& entry : kit::Present(keys->MidURLInfo)) {
            // A trial clip at this level: the standard file may be whole.
            if (entry.Purl.empty() || IsTrial(entry)) continue;
            Found& song = found[entry.SongMid];
            for (const std::string& host : hosts) song.addresses.push_back(host + entry.Purl);
            song.type = level.extension;
        }
    }
}

}  // namespace

Result<std::vector<Track>> PrepareTracks(const Context& run, const std::vector<Song>& songs,
                                         const std::string& save_path) {
    // A song on disk already is asked for no key.
    std::map<std::string, Track> saved;
    std::vector<Song> asked;
    for (const Song& song : songs) {
        Track track = TrackOf(song);
        track.SavePath = save_path;
        if (kit::SavedBefore(run, track)) {
            saved.emplace(song.Mid, std::move(track));
        } else {
            asked.push_back(song);
        }
    }
    KeyRoutes routes(run);
    MediaHosts media(run);
    std::map<std::string, Found> found;
    for (const Level& level :
         LevelsFor(conf::AtMost(run.config.Quality, conf::Quality::kLossless))) {
        FindAtLevel(routes, media, level, asked, found);
    }

    // The standard files, as the service picks them, for the others: the
    // address built from an entry's own key, then its purl below each media
    // host. Only an entry's own key gives the song (see VkeyData).
    std::vector<std::string> left;
    for (const Song& song : asked) {
        if (!found.contains(song.Mid)) left.push_back(song.Mid);
    }
    for (std::size_t start = 0; start < left.size(); start += kBatch) {
        const std::vector<std::string> mids(
            left.begin() + static_cast<std::ptrdiff_t>(start),
            left.begin() + static_cast<std::ptrdiff_t>(std::min(start + kBatch, left.size())));
        auto keys = routes.Fetch(mids, {});
        if (!keys) return std::unexpected(keys.error().error);
        const auto hosts = media.Of(*keys);
        for (const MidURLInfo& entry : kit::Present(keys->MidURLInfo)) {
            Found song;
            if (!entry.Vkey.empty()) {
                song.addresses.push_back(DownloadAddress(run.services.qq, Stem(entry), entry.Vkey));
                song.built_first = true;
            }
            if (!entry.Purl.empty()) {
                if (!song.built_first) {
                    const std::string type = fetch::AudioTypeOf(entry.Purl);
                    if (!type.empty()) song.type = type;
                }
                for (const std::string& host : hosts) song.addresses.push_back(host + entry.Purl);
            }
            song.trial = IsTrial(entry);
            if (song.addresses.empty()) {
                song.reason = entry.Result == 0 && keys->Retcode != 0
                                  ? fmt::format("{}: the key request was refused", keys->Retcode)
                                  : NoFileReason(entry, routes.LoggedIn());
            }
            found[entry.SongMid] = std::move(song);
        }
    }

    // Once the built address is gone for one song, the others start with
    // their purl.
    const auto built_first = fetch::NewAddressOrder();
    std::vector<Track> tracks;
    for (const Song& song : songs) {
        if (const auto on_disk = saved.find(song.Mid); on_disk != saved.end()) {
            tracks.push_back(on_disk->second);
            continue;
        }
        Track track = TrackOf(song);
        const auto it = found.find(song.Mid);
        if (it == found.end() || it->second.addresses.empty()) {
            const std::string line =
                fmt::format("get vkey failed: {} [{}]", track.FileName, song.Mid);
            scribe::WithCause(
                scribe::LevelError, line,
                it != found.end() ? it->second.reason : "the answer holds no entry for it");
            continue;
        }
        Found& addresses = it->second;
        track.FileName = fetch::WithExtension(track.FileName, addresses.type);
        track.DownloadURL = addresses.addresses.front();
        track.FallbackURLs.assign(addresses.addresses.begin() + 1, addresses.addresses.end());
        if (addresses.built_first) track.AddressOrder = built_first;
        track.MediaReferer = "http://" + run.services.qq.web_host;
        if (addresses.trial) kit::TakeAsPreview(track, run.config.DownloadPreviews);
        track.Lyrics = [song](const Context& context) { return FetchLyrics(context, song); };
        if (!song.Album.Mid.empty()) {
            track.Info.CoverURL = "https://" + run.services.qq.image_host +
                                  "/music/photo_new/T002R500x500M000" + song.Album.Mid + ".jpg";
        }
        track.SavePath = save_path;
        tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace tunegrab::provider::qq
