// Tags written at the head of a track's file as its body streams in, so
// that the file is written once, start to end, and can go to the disk as it
// comes: tagging it afterwards would move every byte of it to make room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "media/audio_file.h"
#include "utils/error.h"

namespace tunegrab::media {

// How long the head of a body of the type is, as far as its first bytes
// tell: 0 for an MP3 without an ID3v2 tag, the tag's length for one with,
// the marker and metadata blocks of a FLAC file. Nullopt while more bytes
// are needed; kNoHead where the bytes are no head this can read.
inline constexpr std::size_t kNoHead = static_cast<std::size_t>(-1);
std::optional<std::size_t> HeadLength(std::string_view type, std::string_view bytes);

class HeadTagger {
public:
    using Out = std::function<Result<>(std::string_view bytes)>;

    // For a body of the type ("mp3", "flac"); bodies of other types, and
    // bodies whose head cannot be read or is longer than is worth holding,
    // go to the file as they come, untagged. An ID3v2 tag that opens an MP3
    // or FLAC body, of any version, is left out by its declared size, never
    // read: ours takes its place, and what it holds (frames compressed to
    // expand a thousandfold, say) never reaches the file or the tag
    // library. A body whose opening tag has no size that can be read is
    // refused.
    HeadTagger(std::string_view type, Tags tags);
    // The same with tags that may still be on their way (a cover and lyrics
    // fetched while the body comes): a whole head waits for them, held like
    // a head that is not yet whole, until the body ends (where End waits
    // for them) or the most held is reached (the file goes on untagged).
    // Nothing here waits while the body comes.
    HeadTagger(std::string_view type, std::shared_future<Tags> tags);

    // The body's next bytes; what the file is to hold goes to `out`.
    Result<> Write(std::string_view bytes, const Out& out);
    // The body ended: whatever is still held goes to `out` as it came.
    Result<> End(const Out& out);
    // Whether the file holds the tags; otherwise they are still to be
    // written.
    bool Tagged() const { return state_ == State::kTagged; }
    // How many bytes at the file's start the head with the tags took, once
    // Tagged.
    std::size_t HeadBytes() const { return head_bytes_; }
    // Whether what comes from here goes to `out` as it comes, untouched.
    bool PassesOn() const { return state_ != State::kHead; }

    // The longest head held back, bounding the memory a transfer takes.
    static constexpr std::size_t kMostHeld = 4 << 20;

private:
    enum class State { kHead, kTagged, kAsItCame };
    // The bytes seen so far go to the file as they came.
    Result<> PassOn(std::string_view seen, const Out& out);
    // The whole head, seen, goes to the file with the tags in it.
    Result<> TagHead(std::string_view seen, const Out& out);
    bool TagsReady() const;
    void Release();

    std::string type_;
    std::shared_future<Tags> tags_;
    State state_;
    std::optional<std::size_t> head_length_;  // once the head is whole
    std::string held_;                        // the head so far
    std::uint64_t skip_ = 0;  // bytes of the body's own ID3v2 tag still to leave out
    std::size_t head_bytes_ = 0;
};

}  // namespace tunegrab::media
