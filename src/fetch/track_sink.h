// A track's body on its way into its temporary file, and the disk check
// that every write of a track makes first.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>

#include "kite/body_sink.h"
#include "media/head_tags.h"
#include "utils/error.h"
#include "utils/file.h"

namespace tunegrab::fetch {

// Whether the free space that writing `more` bytes into the directory would
// leave stays above the margin; nothing known counts as room (the writes
// themselves will say).
Result<> RoomFor(const std::string& directory, std::int64_t more, std::int64_t margin);

// The body counted against the length it announced (or the cap where it
// announced none), the disk's margin checked as it grows, its tags put at
// its head, its progress told, and what was written handed to the disk as
// it comes. Once the tags are settled, the rest of a plain body may go
// into the file past Take.
class TrackSink final : public kite::BodySink {
public:
    struct Limits {
        std::int64_t announced;  // -1: none
        std::int64_t most;       // bytes the body may have
        std::string directory;   // of the file, for the disk checks
        std::int64_t disk_margin;
    };
    // Told of the body's bytes as they are counted, on the transport thread.
    using Advance = std::function<void(std::int64_t bytes)>;
    // Work on the waiting caller's thread between two hand-overs to the disk.
    using Work = std::function<void()>;

    TrackSink(utils::ReplacementFile& file, std::string_view type,
              const std::shared_future<media::Tags>& tags, Limits limits, Advance advance,
              Work meanwhile);

    Result<> Take(std::string_view chunk) override;
    std::int64_t MeanwhileEvery() const override;
    void Meanwhile() override;
    // Only a body long enough for the move to pay (see kDirectMoveFrom).
    bool HasFile() const override;
    Result<bool> FileReady() override;
    Result<> TakeFromPipe(int pipe, std::int64_t bytes) override;

    // The body ended with `carried` bytes: what the tagger still holds goes
    // to the file, and the file's bytes out of this process; a body short of
    // the length it announced is no track (one without a usable length that
    // arrived whole is complete). A failure here is this side's.
    Result<> End(std::int64_t carried);

    std::int64_t Written() const { return written_; }
    // Whether the failure was this side's (the file, the disk, a body past
    // its bounds), not the transfer's.
    bool Ours() const { return ours_; }
    bool Tagged() const { return tagger_.Tagged(); }
    // The bytes the tagged head took at the file's start; 0 untagged.
    std::int64_t HeadBytes() const {
        return Tagged() ? static_cast<std::int64_t>(tagger_.HeadBytes()) : 0;
    }

private:
    // Counts the next bytes of the body, before they go to the file.
    Result<> Count(std::int64_t bytes);

    utils::ReplacementFile& file_;
    media::HeadTagger tagger_;
    const Limits limits_;
    const Advance advance_;
    const Work meanwhile_;
    const media::HeadTagger::Out to_file_;
    std::int64_t written_ = 0;
    std::int64_t next_disk_check_;
    bool ours_ = false;
};

}  // namespace tunegrab::fetch
