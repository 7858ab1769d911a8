#include "provider/kugou/spec.h"

#include "provider/kit/prepare.h"
#include "provider/kit/short_link.h"
#include "provider/kugou/api.h"
#include "provider/kugou/parse.h"
#include "provider/kugou/share.h"

namespace tunegrab::provider::kugou {
namespace {

Result<std::vector<MP3>> SongTracks(const Context& run, const Page& page) {
    auto found = GetSong(run, page.id);
    if (!found) return std::unexpected(found.error());
    const SongResponse& answer = *found;
    const Song song{answer.FileName,     answer.ExtName,      answer.Hash,
                    answer.Extra.HQHash, answer.Extra.SQHash, answer.TimeLength};
    if (answer.Sold()) {
        MP3 track = TrackOf(song);
        track.SavePath = ".";
        track.Playable = false;
        track.UnavailableReason = kSoldReason;
        return std::vector<MP3>{std::move(track)};
    }
    return PrepareTracks(run, {song}, ".");
}

}  // namespace

const ServiceSpec& Spec() {
    static const ServiceSpec spec{
        .service = Service::Kugou,
        .label = "Kugou",
        .web_host = &conf::Settings::kugou_web_host,
        .forms = kAddressForms,
        .recognise = Recognise,
        .resolve = Resolve,
        .short_host = &conf::Settings::kugou_short_host,
        .recognise_short = RecogniseShortLink,
    };
    return spec;
}

Result<std::vector<MP3>> Resolve(const Context& run, const Page& page) {
    Result<Listing> listing;
    switch (page.kind) {
        case PageKind::kShortLink: {
            auto target =
                kit::FollowShortLink(run, page, &conf::Settings::kugou_short_host, TargetOf);
            if (!target) return std::unexpected(target.error());
            return Resolve(run, *target);
        }
        case PageKind::kSong:
            return SongTracks(run, page);
        case PageKind::kArtist:
            listing = GetArtist(run, page.id);
            break;
        case PageKind::kAlbum:
            listing = GetAlbum(run, page.id);
            break;
        case PageKind::kPlaylist:
            listing = page.form == IdForm::kOwn ? GetPlaylist(run, page.id)
                                                : GetSharedPlaylist(run, page);
            break;
    }
    if (!listing) return std::unexpected(listing.error());
    std::vector<MP3> tracks = PrepareTracks(run, listing->songs, kit::SavePathFrom(listing->name));
    // Only an album's info names its album and image.
    if (page.kind == PageKind::kAlbum) {
        for (MP3& track : tracks) {
            track.Info.Album = listing->name;
            track.Info.CoverURL = listing->cover;
        }
    }
    return tracks;
}

}  // namespace tunegrab::provider::kugou
