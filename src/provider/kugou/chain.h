// The lists Kugou's shares of 2026 lead to: a share chain, a zlist page's
// list, and the numeric code users share as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "provider/kugou/api.h"
#include "provider/kugou/model.h"

namespace tunegrab::provider::kugou {

// A share chain's list: its songs as schain/transfer gives them, else the
// collection the chain stands for, else the songs its web page names.
Result<Listing> GetChainList(const Context& run, const std::string& chain);

// A zlist page's list, by the page's query: 90 songs a page until the
// count its first page names.
Result<Listing> GetZlist(const Context& run, const std::string& query);

// What a Kugou code stands for: a playlist by its special or collection
// id, or a user's list (its songs, or its owner's list asked for them).
Result<Listing> GetCodeList(const Context& run, const std::string& code);

// The songs a chain's web page names in its script
// ("var dataFromSmarty = [...]").
Result<std::vector<Song>> SongsOfChainPage(std::string_view page);

// The query of a zlist page as the list call takes it: its plain pairs
// ("name=value" of letters, digits and "_%.-"), without the page's size
// and number, which the call sets; empty where none is left.
std::string ListQueryOf(std::string_view query);

}  // namespace tunegrab::provider::kugou
