#include "provider/kit/prepare.h"

#include <fmt/format.h>

#include <map>

#include "provider/context.h"
#include "provider/qq/api.h"
#include "scribe/scribe.h"

namespace tunegrab::provider::qq {
namespace {

constexpr std::size_t kBatch = 10;

std::string DownloadAddress(const conf::Settings& settings, const std::string& stem,
                            const std::string& key) {
    return "http://" + settings.qq_media_host + "/" + settings.qq_mobile_media_host + "/M500" +
           stem + ".mp3?guid=" + std::string(kGuid) + "&vkey=" + key + "&uin=0&fromtag=8";
}

}  // namespace

Result<std::vector<MP3>> prepare(const Context& run, const std::vector<Song>& songs,
                                 const std::string& save_path) {
    // Only an entry's own key gives the song (see VkeyData).
    std::map<std::string, std::string> stems;
    std::map<std::string, std::string> keys;
    std::map<std::string, std::string> reasons;

    for (std::size_t start = 0; start < songs.size(); start += kBatch) {
        std::vector<std::string> mids;
        for (std::size_t i = start; i < std::min(start + kBatch, songs.size()); ++i) {
            mids.push_back(songs[i].Mid);
        }
        SongURLRequest key_request = NewSongURLRequest(kGuid, mids);
        if (auto fetched = key_request.Do(run); !fetched) return std::unexpected(fetched.error());
        const VkeyData& data = key_request.Response.Req0.Data;
        for (const MidURLInfo& entry : kit::Present(data.MidURLInfo)) {
            stems[entry.SongMid] = Stem(entry);
            keys[entry.SongMid] = entry.Vkey;
            if (entry.Vkey.empty()) reasons[entry.SongMid] = entry.NoKeyReason();
        }
    }

    std::vector<MP3> tracks;
    for (const Song& song : songs) {
        MP3 track = resolve(song);
        const auto key = keys.find(song.Mid);
        if (key == keys.end() || key->second.empty()) {
            const std::string line =
                fmt::format("get vkey failed: {} [{}]", track.FileName, song.Mid);
            const auto reason = reasons.find(song.Mid);
            scribe::WithCause(
                scribe::LevelError, line,
                reason != reasons.end() ? reason->second : "the answer holds no entry for it");
            continue;
        }
        track.DownloadURL = DownloadAddress(run.settings, stems[song.Mid], key->second);
        track.SavePath = save_path;
        tracks.push_back(std::move(track));
    }
    return tracks;
}

Result<std::vector<MP3>> SongRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data), ".");
}

Result<std::vector<MP3>> ArtistRequest::Prepare(const Context& run) {
    std::vector<Song> songs;
    for (const SingerItem& item : kit::Present(Response.Data.List)) {
        if (item.MusicData) songs.push_back(*item.MusicData);
    }
    return prepare(run, songs, kit::SavePathFrom(Response.Data.SingerName));
}

Result<std::vector<MP3>> AlbumRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data.GetSongInfo),
                   kit::SavePathFrom(Response.Data.GetAlbumInfo.FAlbumName));
}

Result<std::vector<MP3>> PlaylistRequest::Prepare(const Context& run) {
    std::vector<MP3> tracks;
    for (const CD& disc : kit::Present(Response.Data.CDList)) {
        auto disc_tracks =
            prepare(run, kit::Present(disc.SongList), kit::SavePathFrom(disc.DissName));
        if (!disc_tracks) continue;
        for (MP3& track : *disc_tracks) tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace tunegrab::provider::qq
