#include "fetch/track_sink.h"

#include <utility>

namespace tunegrab::fetch {
namespace {

// How far a disk check lets the body go before the next one.
constexpr std::int64_t kDiskCheckEvery = 8 << 20;
// The shortest body whose rest goes from the connection straight into the
// file. The connection is the file's then, never used again: below this,
// opening the next one costs more than the copy the move saves (about a
// millisecond of CPU a MiB), and a run of small tracks would open a
// connection for each.
constexpr std::int64_t kDirectMoveFrom = 1 << 20;
// How much of a body may be written and not yet on its way to the disk.
constexpr std::int64_t kWritebackEvery = 2 << 20;

}  // namespace

Result<> RoomFor(const std::string& directory, std::int64_t more, std::int64_t margin) {
    auto free = utils::FreeBytes(directory);
    if (!free) return {};
    if (static_cast<std::int64_t>(*free) - more < margin) {
        return std::unexpected(
            Errorf("{}: {} bytes free; writing {} more would leave less than the {} kept free",
                   directory, static_cast<long long>(*free), static_cast<long long>(more),
                   static_cast<long long>(margin)));
    }
    return {};
}

TrackSink::TrackSink(utils::ReplacementFile& file, std::string_view type,
                     const std::shared_future<media::Tags>& tags, Limits limits, Advance advance,
                     Work meanwhile)
    : file_(file),
      tagger_(type, tags),
      limits_(std::move(limits)),
      advance_(std::move(advance)),
      meanwhile_(std::move(meanwhile)),
      to_file_([this](std::string_view bytes) { return file_.Write(bytes); }),
      next_disk_check_(kDiskCheckEvery) {}

Result<> TrackSink::Take(std::string_view chunk) {
    ours_ = true;
    if (auto counted = Count(static_cast<std::int64_t>(chunk.size())); !counted) return counted;
    if (auto wrote = tagger_.Write(chunk, to_file_); !wrote) return wrote;
    ours_ = false;
    return {};
}

// Started on the download's thread, which waits: on the transport's it would
// hold up every transfer, while the disk may take the bytes meanwhile.
std::int64_t TrackSink::MeanwhileEvery() const { return kWritebackEvery; }

void TrackSink::Meanwhile() {
    file_.WriteBehind();
    meanwhile_();
}

bool TrackSink::HasFile() const { return limits_.announced >= kDirectMoveFrom; }

Result<bool> TrackSink::FileReady() {
    if (!tagger_.PassesOn()) return false;
    ours_ = true;
    if (auto flushed = file_.Flush(); !flushed) return std::unexpected(flushed.error());
    ours_ = false;
    return true;
}

Result<> TrackSink::TakeFromPipe(int pipe, std::int64_t bytes) {
    ours_ = true;
    if (auto counted = Count(bytes); !counted) return counted;
    if (auto took = file_.TakeFrom(pipe, bytes); !took) return took;
    ours_ = false;
    return {};
}

Result<> TrackSink::End(std::int64_t carried) {
    auto ended = tagger_.End(to_file_);
    if (ended) ended = file_.Flush();
    if (ended && limits_.announced >= 0 && carried != limits_.announced) {
        ended = std::unexpected(Errorf("the answer announced {} bytes but carried {}",
                                       static_cast<long long>(limits_.announced),
                                       static_cast<long long>(carried)));
    }
    if (!ended) ours_ = true;
    return ended;
}

Result<> TrackSink::Count(std::int64_t bytes) {
    written_ += bytes;
    if (written_ > limits_.most) {
        return std::unexpected(Errorf(
            "the body goes on past {} bytes{}", static_cast<long long>(limits_.most),
            limits_.announced >= 0 ? ", the length it announced" : ", the most a track may have"));
    }
    if (limits_.announced < 0 && written_ >= next_disk_check_) {
        next_disk_check_ += kDiskCheckEvery;
        if (auto room = RoomFor(limits_.directory, kDiskCheckEvery, limits_.disk_margin); !room) {
            return room;
        }
    }
    advance_(bytes);
    return {};
}

}  // namespace tunegrab::fetch
