/*
 * Hands out cover images by address, fetching each address once and giving later callers the
 * stored result, even when that is the empty cover of a failed fetch.
 */
#include "fetch/covers.h"

#include "scribe/scribe.h"

namespace tunegrab::fetch {
namespace {

// The MIME type of an image by its first bytes; empty for anything else.
std::string ImageType(const std::string& bytes) {
    if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
    return "";
}

Cover Fetch(const std::string& address, const Covers::Get& get) {
    auto bytes = get(address, Covers::kMostBytes);
    if (!bytes) {
        scribe::Debugf("cover {} left out: {}", address, bytes.error().Text());
        return {};
    }
    std::string type = ImageType(*bytes);
    if (type.empty()) {
        scribe::Debugf("cover {} left out: no JPEG or PNG image", address);
        return {};
    }
    return {std::make_shared<const std::string>(std::move(*bytes)), std::move(type)};
}

}  // namespace

Cover Covers::For(const std::string& address, const Get& get) {
    if (address.empty()) return {};
    std::shared_ptr<Entry> entry;
    {
        // Held only to find or add the entry, so a slow fetch does not hold up other addresses.
        std::lock_guard lock(mu_);
        auto& slot = entries_[address];
        if (!slot) slot = std::make_shared<Entry>();
        entry = slot;
    }
    // Callers for the same address wait here until the first one's fetch has ended, then read the
    // finished cover.
    std::call_once(entry->fetched, [&] { entry->cover = Fetch(address, get); });
    return entry->cover;
}

}  // namespace tunegrab::fetch
