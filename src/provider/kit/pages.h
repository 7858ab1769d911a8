// Lists that services give a page at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "provider/kit/outcome.h"

namespace tunegrab::provider::kit {

// One page of a list: its entries, and the whole list's length as the
// answer names it (0 where it names none).
template <class Entry>
struct Page {
    std::vector<Entry> entries;
    std::int64_t total = 0;
};

// Every page of a list, from page 0, until the entries reach the total a
// page names, a page comes empty, or `most_pages` are read. `fetch(page,
// so_far)` gets the page's number and how many entries came before it
// (where a page that begins at an offset begins). The first page's failure
// is the list's; a later page that fails ends the list as far as it came.
template <class Entry, class Fetch>
Outcome<std::vector<Entry>> EveryPage(int most_pages, const Fetch& fetch) {
    std::vector<Entry> all;
    for (int page = 0; page < most_pages; ++page) {
        Outcome<Page<Entry>> got = fetch(page, all.size());
        if (!got) {
            if (page == 0) return std::unexpected(got.error());
            break;
        }
        if (got->entries.empty()) break;
        for (Entry& entry : got->entries) all.push_back(std::move(entry));
        if (static_cast<std::int64_t>(all.size()) >= got->total) break;
    }
    return all;
}

}  // namespace tunegrab::provider::kit
