#include "provider/kuwo/spec.h"

#include "provider/kit/prepare.h"
#include "provider/kuwo/api.h"
#include "provider/kuwo/parse.h"

namespace tunegrab::provider::kuwo {

const ServiceSpec& Spec() {
    static const ServiceSpec spec{
        .service = Service::Kuwo,
        .label = "Kuwo",
        .web_host = &conf::Settings::kuwo_web_host,
        .forms = kAddressForms,
        .recognise = Recognise,
        .resolve = Resolve,
        .origin = [](const conf::Settings& settings) { return "http://" + settings.kuwo_web_host; },
    };
    return spec;
}

Result<std::vector<MP3>> Resolve(const Context& run, const Page& page) {
    if (page.kind == PageKind::kSong) {
        auto song = GetSong(run, page.id);
        if (!song) return std::unexpected(song.error());
        return PrepareTracks(run, {*song}, ".");
    }
    const auto listing = page.kind == PageKind::kArtist  ? GetArtist(run, page.id)
                         : page.kind == PageKind::kAlbum ? GetAlbum(run, page.id)
                                                         : GetPlaylist(run, page.id);
    if (!listing) return std::unexpected(listing.error());
    return PrepareTracks(run, listing->songs, kit::SavePathFrom(listing->name));
}

}  // namespace tunegrab::provider::kuwo
