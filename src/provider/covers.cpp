/*
 * Gets the cover image at an address at most once and gives each caller the result. The entry for
 * an address is found or made under the mutex, but the fetch runs outside it, so different covers
 * load side by side while callers wanting the same one wait for it. A cover that cannot be had is
 * an empty one with a debug line, and that result is kept too.
 */
#include "provider/covers.h"

#include "provider/context.h"
#include "scribe/scribe.h"

namespace tunegrab::provider {
namespace {

// The MIME type of an image by its first bytes; empty for anything else.
std::string ImageType(const std::string& bytes) {
    if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
    return "";
}

Cover Fetch(const Context& run, Service service, const std::string& address) {
    kite::Response answer = run.client.For(service).Get(address);
    if (answer.EnsureStatusOk().Err) {
        scribe::Debugf("cover %s not fetched: %s", address, answer.Err->Text());
        return {};
    }
    // An answer without a usable length can pass here, so the copy below counts the bytes itself.
    if (answer.R->ContentLength > static_cast<std::int64_t>(Covers::kMostBytes)) {
        scribe::Debugf("cover %s left out: %lld bytes", address,
                       static_cast<long long>(answer.R->ContentLength));
        return {};
    }
    std::string bytes;
    auto read = answer.R->Body.CopyTo([&bytes](std::string_view chunk) -> Result<> {
        if (bytes.size() + chunk.size() > Covers::kMostBytes) {
            return std::unexpected(Error("more than 5 MiB"));
        }
        bytes += chunk;
        return {};
    });
    if (!read) {
        scribe::Debugf("cover %s left out: %s", address, read.error().Text());
        return {};
    }
    std::string type = ImageType(bytes);
    if (type.empty()) {
        scribe::Debugf("cover %s left out: no JPEG or PNG image", address);
        return {};
    }
    return {std::move(bytes), std::move(type)};
}

}  // namespace

Cover Covers::For(const Context& run, Service service, const std::string& address) {
    if (address.empty()) return {};
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mu_);
        auto& slot = entries_[address];
        if (!slot) slot = std::make_shared<Entry>();
        entry = slot;
    }
    // The first caller's service makes the request; later callers with the same address get its
    // result, even an empty one, without another try.
    std::call_once(entry->fetched, [&] { entry->cover = Fetch(run, service, address); });
    return entry->cover;
}

}  // namespace tunegrab::provider
