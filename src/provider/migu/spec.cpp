#include "provider/migu/spec.h"

#include <optional>

#include "provider/kit/prepare.h"
#include "provider/kit/short_link.h"
#include "provider/migu/api.h"
#include "provider/migu/parse.h"

namespace tunegrab::provider::migu {
namespace {

// The first collection of the answer, which the list call is sure to hold.
template <class Collection>
std::vector<MP3> PrepareFirst(const Context& run,
                              const std::vector<std::optional<Collection>>& resources) {
    const std::vector<Collection> present = kit::Present(resources);
    return PrepareTracks(run, kit::Present(present.front().SongItems),
                         kit::SavePathFrom(present.front().Title));
}

}  // namespace

const ServiceSpec& Spec() {
    static const ServiceSpec spec{
        .service = Service::Migu,
        .label = "Migu",
        .web_host = &conf::Settings::migu_web_host,
        .forms = kAddressForms,
        .recognise = Recognise,
        .resolve = Resolve,
        .share_host = kShareHost,
        .short_host = &conf::Settings::migu_short_host,
        .recognise_short = RecogniseShortLink,
    };
    return spec;
}

Result<std::vector<MP3>> Resolve(const Context& run, const Page& page) {
    switch (page.kind) {
        case PageKind::kShortLink: {
            auto target =
                kit::FollowShortLink(run, page, &conf::Settings::migu_short_host, TargetOf);
            if (!target) return std::unexpected(target.error());
            return Resolve(run, *target);
        }
        case PageKind::kSong: {
            auto song = GetSong(run, page.id, page.form);
            if (!song) return std::unexpected(song.error());
            return PrepareTracks(run, kit::Present(song->Data), ".");
        }
        case PageKind::kArtist: {
            auto artist = GetArtist(run, page.id);
            if (!artist) return std::unexpected(artist.error());
            return PrepareTracks(run, artist->songs, kit::SavePathFrom(artist->name));
        }
        case PageKind::kAlbum: {
            auto album = GetAlbum(run, page.id);
            if (!album) return std::unexpected(album.error());
            return PrepareFirst(run, album->Data);
        }
        case PageKind::kPlaylist:
            break;
    }
    auto playlist = GetPlaylist(run, page.id);
    if (!playlist) return std::unexpected(playlist.error());
    return PrepareFirst(run, playlist->Data);
}

}  // namespace tunegrab::provider::migu
