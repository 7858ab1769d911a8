// Lists that services give a page at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "provider/kit/outcome.h"
#include "utils/json_record.h"

namespace tunegrab::provider::kit {

// One page of a list: its entries, and the whole list's length as the
// answer names it (0 where it names none).
template <class Entry>
struct Page {
    std::vector<Entry> entries;
    std::int64_t total = 0;
};

namespace detail {

// What tells an entry from the others: its record's JSON text, hashed; 0
// for one that has no such text.
template <class Entry>
std::size_t EntryKey(const Entry& entry) {
    auto json = utils::EncodeJson(entry);
    if (!json) return 0;
    return std::hash<std::string>{}(
        json->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace detail

// Every page of a list, from page 0, until the entries reach the total a
// page names, a page comes empty or brings no entry that an earlier one did
// not (a service that answers the same page for every offset, whatever
// total it names), or `most_pages` are read: the list is what its pages
// hold. `fetch(page, so_far)` gets the page's number and how many entries
// came before it (where a page that begins at an offset begins). The first
// page's failure is the list's; a later page that fails ends the list as
// far as it came.
template <class Entry, class Fetch>
Outcome<std::vector<Entry>> EveryPage(int most_pages, const Fetch& fetch) {
    std::vector<Entry> all;
    std::unordered_set<std::size_t> seen;
    for (int page = 0; page < most_pages; ++page) {
        Outcome<Page<Entry>> got = fetch(page, all.size());
        if (!got) {
            if (page == 0) return std::unexpected(got.error());
            break;
        }
        bool brings_new = false;
        for (const Entry& entry : got->entries) {
            const std::size_t key = detail::EntryKey(entry);
            brings_new |= key != 0 && seen.insert(key).second;
        }
        if (!brings_new && page > 0) break;
        if (got->entries.empty()) break;
        for (Entry& entry : got->entries) all.push_back(std::move(entry));
        if (static_cast<std::int64_t>(all.size()) >= got->total) break;
    }
    return all;
}

}  // namespace tunegrab::provider::kit
