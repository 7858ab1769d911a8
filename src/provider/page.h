// A music page as a service's recogniser read it from an address: which
// service, what kind of page, and its id. A value: nothing is asked of the
// service until the page is resolved.
#pragma once

#include <string>

#include "provider/service.h"

namespace tunegrab::provider {

enum class PageKind {
    kSong,
    kArtist,
    kAlbum,
    kPlaylist,
    // A short link: its id is the link's path, and which page it leads to
    // only the service says, when asked.
    kShortLink,
};

// What a page's id is, where a service names one kind of page by more than
// one id; most pages have only their own.
enum class IdForm {
    kOwn,           // the page's own id
    kSongId,        // Migu: a song named by its song id, not its copyright id
    kContentId,     // Migu: a song named by its content id
    kShareCode,     // Kugou: a shared playlist's code ("gcid_…" without "gcid_")
    kCollectionId,  // Kugou: a playlist's global collection id
    kChain,         // Kugou: a share chain, a shared list of the mobile site
    kListQuery,     // Kugou: the query of a zlist page, which names its list
    kCode,          // Kugou: the numeric code users share as text
};

struct Page {
    Service service = Service::NetEase;
    PageKind kind = PageKind::kSong;
    std::string id;  // as the address gives it: its digits keep their leading zeros
    IdForm form = IdForm::kOwn;

    bool operator==(const Page&) const = default;
};

}  // namespace tunegrab::provider
