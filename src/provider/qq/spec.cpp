#include "provider/qq/spec.h"

#include "provider/kit/prepare.h"
#include "provider/qq/api.h"
#include "provider/qq/parse.h"

namespace tunegrab::provider::qq {

const ServiceSpec& Spec() {
    static const ServiceSpec spec{
        .service = Service::QQ,
        .label = "QQ Music",
        .web_host = &conf::Settings::qq_web_host,
        .forms = kAddressForms,
        .recognise = Recognise,
        .resolve = Resolve,
        .origin = [](const conf::Settings& settings) { return "https://" + settings.qq_api_host; },
    };
    return spec;
}

Result<std::vector<MP3>> Resolve(const Context& run, const Page& page) {
    switch (page.kind) {
        case PageKind::kSong: {
            auto song = GetSong(run, page.id);
            if (!song) return std::unexpected(song.error());
            return PrepareTracks(run, kit::Present(song->Data), ".");
        }
        case PageKind::kArtist: {
            auto singer = GetArtist(run, page.id);
            if (!singer) return std::unexpected(singer.error());
            std::vector<Song> songs;
            for (const SingerItem& item : kit::Present(singer->Data.List)) {
                if (item.MusicData) songs.push_back(*item.MusicData);
            }
            return PrepareTracks(run, songs, kit::SavePathFrom(singer->Data.SingerName));
        }
        case PageKind::kAlbum: {
            auto album = GetAlbum(run, page.id);
            if (!album) return std::unexpected(album.error());
            return PrepareTracks(run, kit::Present(album->Data.GetSongInfo),
                                 kit::SavePathFrom(album->Data.GetAlbumInfo.FAlbumName));
        }
        case PageKind::kPlaylist:
        case PageKind::kShortLink:
            break;
    }
    auto playlist = GetPlaylist(run, page.id);
    if (!playlist) return std::unexpected(playlist.error());
    std::vector<MP3> tracks;
    for (const CD& disc : kit::Present(playlist->Data.CDList)) {
        auto disc_tracks =
            PrepareTracks(run, kit::Present(disc.SongList), kit::SavePathFrom(disc.DissName));
        if (!disc_tracks) continue;
        for (MP3& track : *disc_tracks) tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace tunegrab::provider::qq
