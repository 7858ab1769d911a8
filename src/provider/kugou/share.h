// The Kugou pages users share today: playlists named by a share code or a
// global collection id, and where the short links of t1.kugou.com lead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kite/client.h"
#include "provider/kugou/api.h"
#include "provider/kugou/model.h"
#include "provider/page.h"

namespace tunegrab::provider::kugou {

// A shared playlist, named by its share code (IdForm::kShareCode: "gcid_…"
// without its prefix, decoded into the global collection id first) or its
// collection id: its name and every page of its songs.
Result<Listing> GetSharedPlaylist(const Context& run, const Page& page);

// The shared list an address names as the shares of 2026 do: a share chain
// ("chain=<chain>", ".../share/<chain>.html") or a zlist page
// (".../zlist.html?<query>"); none for other addresses.
std::optional<Page> SharedListOf(std::string_view address);

// The page of a song by its hash.
Page SongOfHash(std::string hash);

// The page a short link leads to, from its Location or page.
Result<Page> TargetOf(std::string_view location, std::string_view page);

}  // namespace tunegrab::provider::kugou
