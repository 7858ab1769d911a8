#include "media/head_tags.h"

#include <algorithm>
#include <cstdint>

namespace tunegrab::media {
namespace {

std::uint8_t Byte(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

// An ID3v2 tag: "ID3", version, revision, flags, and its size in four
// bytes of seven bits; a footer of ten bytes where the flags say so (from
// version 4 on). A version or revision this does not know is measured the
// same way: every version's head has its size there, and a tag that
// opens a body must be left out whatever it is, so that the tag library
// never reads one we did not write. Only a size that is not in seven-bit
// bytes cannot be measured.
std::optional<std::size_t> Id3Length(std::string_view bytes) {
    constexpr std::string_view kMarker = "ID3";
    if (bytes.size() < kMarker.size()) {
        return kMarker.starts_with(bytes) ? std::nullopt : std::optional<std::size_t>(0);
    }
    if (!bytes.starts_with(kMarker)) return 0;
    if (bytes.size() < 10) return std::nullopt;
    std::size_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        if (Byte(bytes, i) >= 0x80) return kNoHead;
        size = (size << 7) | Byte(bytes, i);
    }
    const bool footer = Byte(bytes, 3) >= 4 && (Byte(bytes, 5) & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

// "fLaC", then metadata blocks of a four-byte header each (the last-block
// bit, the type, a 24-bit length) up to the one marked last.
std::optional<std::size_t> FlacLength(std::string_view bytes) {
    constexpr std::string_view kMarker = "fLaC";
    if (bytes.size() < kMarker.size()) {
        return kMarker.starts_with(bytes) ? std::nullopt : std::optional<std::size_t>(kNoHead);
    }
    if (!bytes.starts_with(kMarker)) return kNoHead;
    for (std::size_t at = kMarker.size();;) {
        if (bytes.size() < at + 4) return std::nullopt;
        const bool last = (Byte(bytes, at) & 0x80) != 0;
        at += 4 + ((std::size_t{Byte(bytes, at + 1)} << 16) |
                   (std::size_t{Byte(bytes, at + 2)} << 8) | Byte(bytes, at + 3));
        if (last) return at;
        if (at > HeadTagger::kMostHeld) return kNoHead;
    }
}

}  // namespace

std::optional<std::size_t> HeadLength(std::string_view type, std::string_view bytes) {
    if (type == "mp3") return Id3Length(bytes);
    if (type == "flac") return FlacLength(bytes);
    return kNoHead;
}

namespace {

std::shared_future<Tags> Ready(Tags tags) {
    std::promise<Tags> promise;
    promise.set_value(std::move(tags));
    return promise.get_future().share();
}

}  // namespace

HeadTagger::HeadTagger(std::string_view type, Tags tags)
    : HeadTagger(type, Ready(std::move(tags))) {}

HeadTagger::HeadTagger(std::string_view type, std::shared_future<Tags> tags)
    : type_(type),
      tags_(std::move(tags)),
      state_(type == "mp3" || type == "flac" ? State::kHead : State::kAsItCame) {}

bool HeadTagger::TagsReady() const {
    // A deferred fetch is not ready until End or the file's tagging asks.
    return tags_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

Result<> HeadTagger::Write(std::string_view bytes, const Out& out) {
    if (skip_ > 0) {
        const auto skipped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, bytes.size()));
        skip_ -= skipped;
        bytes.remove_prefix(skipped);
        if (bytes.empty()) return {};
    }
    if (state_ != State::kHead) return out(bytes);
    // What came so far; bytes are held only while their head is not whole,
    // so a body whose first chunk tells all is never held.
    std::string_view seen = bytes;
    if (!held_.empty()) {
        held_.append(bytes);
        seen = held_;
    }
    if (!head_length_) {
        // The body's own ID3v2 tags (one after another, as some files have)
        // are left out whatever their size.
        const std::optional<std::size_t> own_tag = Id3Length(seen);
        if (!own_tag) {
            if (held_.empty()) held_.assign(bytes);
            return {};
        }
        if (*own_tag == kNoHead) {
            // Passed on, it would reach the tag library, which would read
            // whatever it claims to hold.
            return std::unexpected(
                Error("the body opens with an ID3v2 tag whose size cannot be read"));
        }
        if (*own_tag > 0) {
            std::string rest(seen.size() > *own_tag ? seen.substr(*own_tag) : std::string_view());
            skip_ = seen.size() < *own_tag ? *own_tag - seen.size() : 0;
            Release();
            return rest.empty() ? Result<>() : Write(rest, out);
        }
        const std::optional<std::size_t> length = HeadLength(type_, seen);
        if (length && (*length == kNoHead || *length > kMostHeld)) return PassOn(seen, out);
        if (length && seen.size() >= *length) head_length_ = *length;
    }
    if (!head_length_ || !TagsReady()) {
        if (seen.size() > kMostHeld) return PassOn(seen, out);
        if (held_.empty()) held_.assign(bytes);
        return {};
    }
    return TagHead(seen, out);
}

Result<> HeadTagger::TagHead(std::string_view seen, const Out& out) {
    auto head = TaggedHead(type_, seen.substr(0, *head_length_), tags_.get());
    if (!head) return PassOn(seen, out);  // tagged afterwards, or said to fail then
    state_ = State::kTagged;
    head_bytes_ = head->size();
    Result<> wrote = out(*head);
    if (wrote && seen.size() > *head_length_) wrote = out(seen.substr(*head_length_));
    Release();
    return wrote;
}

Result<> HeadTagger::End(const Out& out) {
    if (state_ != State::kHead) return {};
    // A whole head waited for its tags; now is the time to wait for them.
    return head_length_ ? TagHead(held_, out) : PassOn(held_, out);
}

Result<> HeadTagger::PassOn(std::string_view seen, const Out& out) {
    state_ = State::kAsItCame;
    Result<> wrote = seen.empty() ? Result<>() : out(seen);
    Release();
    return wrote;
}

void HeadTagger::Release() {
    held_.clear();
    held_.shrink_to_fit();
}

}  // namespace tunegrab::media
