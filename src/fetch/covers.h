// The album covers of a run: each image fetched once, however many tracks
// of its album are downloaded, at the same time or one after another.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "utils/error.h"

namespace tunegrab::fetch {

// An image: its bytes and MIME type; no bytes where there is none. The
// bytes are shared by every track that embeds them: the tracks of an album
// in flight at once hold one copy.
struct Cover {
    std::shared_ptr<const std::string> bytes;
    std::string type;  // "image/jpeg" or "image/png"
};

class Covers {
public:
    // The largest image embedded; a larger one is left out.
    static constexpr std::size_t kMostBytes = 5 << 20;

    // Fetches the whole body at the address, refused past `most` bytes.
    using Get = std::function<Result<std::string>(const std::string& address, std::size_t most)>;

    // The image at the address, fetched through `get` on its first use. A
    // failed fetch, an answer that is no JPEG or PNG, or one over kMostBytes
    // gives no image (with a Debug line): a cover never fails its track.
    Cover For(const std::string& address, const Get& get);

private:
    struct Entry {
        std::once_flag fetched;
        Cover cover;
    };
    std::mutex mu_;
    std::map<std::string, std::shared_ptr<Entry>> entries_;
};

}  // namespace tunegrab::fetch
