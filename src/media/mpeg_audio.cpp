#include "media/mpeg_audio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "media/head_tags.h"

namespace tunegrab::media {
namespace {

// An MPEG audio frame header: what must agree from frame to frame, and the
// frame's length; none where the four bytes are no header.
struct MpegFrame {
    int version = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;    // 3 Layer I, 2 Layer II, 1 Layer III
    int sample_rate = 0;
    int bitrate = 0;  // bit/s
    bool mono = false;
    std::size_t length = 0;

    bool Agrees(const MpegFrame& other) const {
        return version == other.version && layer == other.layer && sample_rate == other.sample_rate;
    }
    int SamplesPerFrame() const {
        return layer == 3 ? 384 : layer == 2 || version == 3 ? 1152 : 576;
    }
};

unsigned Byte(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]));
}

std::optional<MpegFrame> ReadMpegFrame(std::string_view bytes) {
    if (bytes.size() < 4) return std::nullopt;
    if (Byte(bytes, 0) != 0xFF || (Byte(bytes, 1) & 0xE0) != 0xE0) return std::nullopt;
    MpegFrame frame;
    frame.version = static_cast<int>((Byte(bytes, 1) >> 3) & 3);
    frame.layer = static_cast<int>((Byte(bytes, 1) >> 1) & 3);
    const unsigned bitrate_index = Byte(bytes, 2) >> 4;
    const unsigned rate_index = (Byte(bytes, 2) >> 2) & 3;
    const unsigned padding = (Byte(bytes, 2) >> 1) & 1;
    frame.mono = (Byte(bytes, 3) >> 6) == 3;
    // Free-form bitrates have no length to check a next frame by.
    if (frame.version == 1 || frame.layer == 0 || bitrate_index == 0 || bitrate_index == 15 ||
        rate_index == 3) {
        return std::nullopt;
    }
    static constexpr int kRates[3] = {44100, 48000, 32000};
    frame.sample_rate = kRates[rate_index] >> (frame.version == 3 ? 0 : frame.version == 2 ? 1 : 2);
    // kbit/s by version (MPEG-1 or not) and layer (I, II, III).
    static constexpr int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    frame.bitrate = kBitrates[frame.version == 3 ? 0 : 1][3 - frame.layer][bitrate_index] * 1000;
    if (frame.layer == 3) {
        frame.length = static_cast<std::size_t>(
            (12 * frame.bitrate / frame.sample_rate + static_cast<int>(padding)) * 4);
    } else {
        const int factor = frame.layer == 1 && frame.version != 3 ? 72 : 144;
        frame.length = static_cast<std::size_t>(factor * frame.bitrate / frame.sample_rate +
                                                static_cast<int>(padding));
    }
    if (frame.length < 4) return std::nullopt;
    return frame;
}

// The file, read at given places; nothing is read where it cannot be.
class Reader {
public:
    explicit Reader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat status {};
        readable_ = fd_ >= 0 && ::fstat(fd_, &status) == 0;
        if (readable_) size_ = status.st_size;
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool Readable() const { return readable_; }
    std::int64_t Size() const { return size_; }

    // Up to `length` bytes from `offset`, fewer at the file's end.
    std::string At(std::int64_t offset, std::size_t length) const {
        std::string bytes(length, '\0');
        std::size_t got = 0;
        while (fd_ >= 0 && got < length) {
            const ssize_t read = ::pread(fd_, bytes.data() + got, length - got,
                                         static_cast<off_t>(offset) + static_cast<off_t>(got));
            if (read < 0 && errno == EINTR) continue;
            if (read <= 0) break;
            got += static_cast<std::size_t>(read);
        }
        bytes.resize(got);
        return bytes;
    }

private:
    int fd_;
    bool readable_ = false;
    std::int64_t size_ = 0;
};

// The longest frame (MPEG-2.5 Layer II at 160 kbit/s) is 2,881 bytes.
constexpr std::size_t kLongestFrame = 4096;
constexpr std::size_t kWindow = 16 << 10;

// Whether `count` frames whose headers agree open `bytes`; where `bytes`
// hold the rest of the file, two that end it are taken too.
bool FramesAgree(std::string_view bytes, int count, bool to_the_end) {
    const auto first = ReadMpegFrame(bytes);
    if (!first) return false;
    std::size_t at = first->length;
    for (int seen = 1; seen < count; ++seen) {
        if (at >= bytes.size()) return seen >= 2 && to_the_end;
        const auto next = ReadMpegFrame(bytes.substr(at));
        if (!next || !next->Agrees(*first)) return false;
        at += next->length;
    }
    return true;
}

// The whole size of an ID3v2 tag that opens `bytes`, none where no tag
// does.
std::optional<std::int64_t> Id3v2Size(std::string_view bytes) {
    const auto length = HeadLength("mp3", bytes.substr(0, 10));
    if (!length || *length == 0 || *length == kNoHead) return std::nullopt;
    return static_cast<std::int64_t>(*length);
}

// Where the stream's first frame is: the first place from `from` on where
// a frame header is followed by one that agrees with it, an ID3v2 tag
// before it passed over whole (its bytes may look like frames).
std::optional<std::int64_t> FirstFrame(const Reader& file, std::int64_t from) {
    for (std::int64_t at = from; at < file.Size();) {
        const std::string window = file.At(at, kWindow);
        // A read cut short (the file shrank) ends the search as the file's end does.
        const bool last =
            window.size() < kWindow || at + static_cast<std::int64_t>(window.size()) >= file.Size();
        std::optional<std::int64_t> past_tag;
        for (std::size_t i = 0; i + 4 <= window.size() && !past_tag; ++i) {
            const std::string_view rest = std::string_view(window).substr(i);
            if (const auto tag = Id3v2Size(rest)) {
                past_tag = at + static_cast<std::int64_t>(i) + *tag;
            } else if (Byte(rest, 0) == 0xFF && ReadMpegFrame(rest)) {
                // A frame near the window's end is checked with what follows it.
                std::string further;
                std::string_view candidate = rest;
                if (rest.size() < 2 * kLongestFrame && !last) {
                    further = file.At(at + static_cast<std::int64_t>(i), 2 * kLongestFrame);
                    candidate = further;
                }
                if (FramesAgree(candidate, 2, false)) return at + static_cast<std::int64_t>(i);
            }
        }
        if (past_tag) {
            at = *past_tag;
        } else if (last) {
            break;
        } else {
            // Again from just before the window's end: a tag's header may
            // straddle it.
            at += static_cast<std::int64_t>(window.size()) - 9;
        }
    }
    return std::nullopt;
}

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    return Byte(bytes, at) << 24 | Byte(bytes, at + 1) << 16 | Byte(bytes, at + 2) << 8 |
           Byte(bytes, at + 3);
}

std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
    return Byte(bytes, at + 3) << 24 | Byte(bytes, at + 2) << 16 | Byte(bytes, at + 1) << 8 |
           Byte(bytes, at);
}

// The frame count a Xing (or Info) or VBRI header in the first frame gives,
// with the stream's bytes; none where there is neither, or it lacks either.
std::optional<std::uint32_t> HeaderFrames(std::string_view frame, const MpegFrame& header) {
    const std::size_t xing =
        header.version == 3 ? (header.mono ? 21 : 36) : (header.mono ? 13 : 21);
    if (frame.size() >= xing + 16 &&
        (frame.substr(xing, 4) == "Xing" || frame.substr(xing, 4) == "Info")) {
        const std::uint32_t flags = BigEndian32(frame, xing + 4);
        if ((flags & 3) != 3) return std::nullopt;
        const std::uint32_t frames = BigEndian32(frame, xing + 8);
        if (frames == 0 || BigEndian32(frame, xing + 12) == 0) return std::nullopt;
        return frames;
    }
    constexpr std::size_t kVbri = 36;
    if (frame.size() >= kVbri + 18 && frame.substr(kVbri, 4) == "VBRI") {
        const std::uint32_t frames = BigEndian32(frame, kVbri + 14);
        if (frames == 0 || BigEndian32(frame, kVbri + 10) == 0) return std::nullopt;
        return frames;
    }
    return std::nullopt;
}

// The size of an APE tag whose footer ends the file at `end`, none where
// none does.
std::optional<std::int64_t> ApeTagSize(const Reader& file, std::int64_t end) {
    if (end < 32) return std::nullopt;
    const std::string footer = file.At(end - 32, 32);
    if (footer.size() < 32 || !footer.starts_with("APETAGEX")) return std::nullopt;
    const bool header = (LittleEndian32(footer, 20) & 0x80000000u) != 0;
    return static_cast<std::int64_t>(LittleEndian32(footer, 12)) + (header ? 32 : 0);
}

bool EndsInId3v1(const Reader& file, std::int64_t end) {
    return end >= 128 && file.At(end - 128, 3) == "TAG";
}

// Where the stream ends: before an ID3v1 tag and an APE tag at the file's
// end, where there are.
std::int64_t StreamEnd(const Reader& file, std::int64_t first) {
    std::int64_t end = file.Size();
    if (end - first >= 128 && EndsInId3v1(file, end)) end -= 128;
    if (const auto ape = ApeTagSize(file, end); ape && *ape <= end - first) end -= *ape;
    return end;
}

// Where the last frame that agrees with the first ends: the stream may end
// in bytes that are no frames.
std::int64_t LastFrameEnd(const Reader& file, std::int64_t first, std::int64_t end,
                          const MpegFrame& header) {
    for (std::int64_t stop = end; stop > first;) {
        const std::int64_t start = std::max(first, stop - static_cast<std::int64_t>(kWindow));
        // Past the window by a frame, so that a frame's follower is in it.
        const std::string window = file.At(
            start,
            static_cast<std::size_t>(
                std::min<std::int64_t>(end, stop + static_cast<std::int64_t>(2 * kLongestFrame)) -
                start));
        const std::string_view bytes = window;
        // What the read gave, should the file have shrunk since it was measured.
        const std::int64_t scanned =
            std::min(stop - start, static_cast<std::int64_t>(bytes.size()));
        for (std::int64_t at = scanned - 1; at >= 0; --at) {
            const auto i = static_cast<std::size_t>(at);
            if (Byte(bytes, i) != 0xFF) continue;
            const auto frame = ReadMpegFrame(bytes.substr(i));
            if (!frame || !frame->Agrees(header)) continue;
            const std::int64_t frame_end = start + at + static_cast<std::int64_t>(frame->length);
            if (frame_end == end) return end;
            if (frame_end > end || i + frame->length >= bytes.size()) continue;
            const auto next = ReadMpegFrame(bytes.substr(i + frame->length));
            if (!next || !next->Agrees(header)) continue;
            const std::int64_t next_end = frame_end + static_cast<std::int64_t>(next->length);
            return next_end <= end ? next_end : frame_end;
        }
        stop = start;
    }
    return first;
}

// The stream's length counted frame by frame from the first, as far as
// frames that agree with it follow one another up to `end`: exact for a
// stream of any bit rates, and read whole, so kept for where a header's
// count cannot be taken on its word.
std::int64_t WalkedMilliseconds(const Reader& file, std::int64_t first, std::int64_t end,
                                const MpegFrame& header) {
    std::int64_t samples = 0;
    for (std::int64_t at = first; at < end;) {
        const std::string window =
            file.At(at, static_cast<std::size_t>(std::min<std::int64_t>(end - at, kWindow)));
        std::size_t in = 0;
        while (in + 4 <= window.size()) {
            const auto frame = ReadMpegFrame(std::string_view(window).substr(in));
            if (!frame || !frame->Agrees(header)) {
                return samples * 1000 / header.sample_rate;
            }
            samples += frame->SamplesPerFrame();
            in += frame->length;
        }
        // A read cut short (the file shrank) ends the count as the end does.
        if (in == 0 || window.empty()) break;
        at += static_cast<std::int64_t>(in);
    }
    return samples * 1000 / header.sample_rate;
}

}  // namespace

bool EndsInTags(const std::string& path) {
    const Reader file(path);
    if (!file.Readable()) return true;
    const std::int64_t end = file.Size();
    return EndsInId3v1(file, end) || ApeTagSize(file, end) || ApeTagSize(file, end - 128);
}

std::optional<std::int64_t> Mp3Milliseconds(const std::string& path, std::int64_t audio_from) {
    const Reader file(path);
    const auto first = FirstFrame(file, std::max<std::int64_t>(audio_from, 0));
    if (!first) return std::nullopt;
    // A sync word with a follower turns up in random bytes now and then;
    // three frames in a row whose headers agree do not.
    const std::string opening = file.At(*first, 3 * kLongestFrame);
    const bool to_the_end = *first + static_cast<std::int64_t>(opening.size()) >= file.Size();
    if (!FramesAgree(opening, 3, to_the_end)) return std::nullopt;
    const MpegFrame header = *ReadMpegFrame(opening);
    const std::int64_t end = StreamEnd(file, *first);
    const std::int64_t bytes = LastFrameEnd(file, *first, end, header) - *first;
    // Bounded below what 64 bits hold, whatever size the file claims.
    const auto by_bytes = static_cast<std::int64_t>(
        std::min(static_cast<double>(bytes) * 8000.0 / header.bitrate + 0.5, 9e18));
    const auto frames = HeaderFrames(opening.substr(0, header.length), header);
    if (!frames) return by_bytes;
    const std::int64_t by_header =
        static_cast<std::int64_t>(*frames) * header.SamplesPerFrame() * 1000 / header.sample_rate;
    const auto near = [](std::int64_t a, std::int64_t b) { return std::abs(a - b) <= b / 10; };
    // A header may claim more frames than the body holds (a clip dressed as
    // the song): where it disagrees with the file's size by more than a
    // tenth, the frames are counted. A stream of changing bit rates, whose
    // first frame tells its size badly, is counted too, and its header's
    // word then stands where the count agrees.
    if (near(by_header, by_bytes)) return by_header;
    const std::int64_t walked = WalkedMilliseconds(file, *first, end, header);
    return near(by_header, walked) ? by_header : walked;
}

}  // namespace tunegrab::media
