// The Kugou pages users share today: playlists named by a share code or a
// global collection id, and where the short links of t1.kugou.com lead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kite/client.h"
#include "provider/kugou/model.h"
#include "provider/provider.h"

namespace tunegrab::provider::kugou {

// A shared playlist: its share code ("gcid_…") is decoded into its global
// collection id first, then its name and every page of its songs are asked.
class SharedPlaylistRequest final : public NoLoginRequest {
public:
    static std::unique_ptr<SharedPlaylistRequest> FromShareCode(std::string code);
    static std::unique_ptr<SharedPlaylistRequest> FromCollectionId(std::string id);

    Result<> Do(const Context& run) override;
    Result<std::vector<MP3>> Prepare(const Context& run) override;

private:
    std::string share_code_;     // empty where the collection id is known
    std::string collection_id_;  // known, or found from the share code
    std::string name_;
    std::vector<Song> songs_;
};

// The request of the page a short link leads to, from its Location or page.
Result<std::unique_ptr<MusicRequest>> TargetOf(std::string_view location, std::string_view page);

}  // namespace tunegrab::provider::kugou
