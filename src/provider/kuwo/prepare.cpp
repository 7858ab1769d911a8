#include "provider/kit/prepare.h"

#include "provider/context.h"
#include "provider/kit/routes.h"
#include "provider/kuwo/api.h"

namespace tunegrab::provider::kuwo {

std::vector<MP3> prepare(const Context& run, const std::vector<Song>& songs,
                         const std::string& save_path) {
    // The web call first, as it always was; where it answers an HTML page
    // it is gone, and the songs after it go to the mobile host at once.
    kit::Routes routes("GetSongURL", {"url", "mobi.s"});
    return kit::PrepareEach(
        songs, save_path, resolve,
        [&run, &routes](const Song& song) -> Result<std::string> {
            std::string url;
            auto found = routes.Try([&](std::size_t route) -> kit::Outcome<> {
                if (route == 0) {
                    SongURLRequest web = NewSongURLRequest(song.RId);
                    if (auto done = web.Do(run); !done) return std::unexpected(done.error());
                    url = web.Response.URL;
                    return {};
                }
                auto mobile = NewMobileURLRequest(run.settings, song.RId).Do(run);
                if (!mobile) return std::unexpected(mobile.error());
                url = std::move(*mobile);
                return {};
            });
            if (!found) return std::unexpected(found.error().error);
            return url;
        },
        [](const Song& song) { return std::to_string(song.RId); });
}

Result<std::vector<MP3>> SongRequest::Prepare(const Context& run) {
    return prepare(run, {*Response.Data}, ".");
}

Result<std::vector<MP3>> ArtistRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data.List), kit::SavePathFrom(artistName));
}

Result<std::vector<MP3>> AlbumRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data.MusicList),
                   kit::SavePathFrom(Response.Data.Album));
}

Result<std::vector<MP3>> PlaylistRequest::Prepare(const Context& run) {
    return prepare(run, kit::Present(Response.Data.MusicList),
                   kit::SavePathFrom(Response.Data.Name));
}

}  // namespace tunegrab::provider::kuwo
