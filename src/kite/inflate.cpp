#include "kite/inflate.h"

#include <fmt/format.h>

#include "utils/ascii.h"

namespace kite {
namespace {

// zlib's window sizes: 15 bits, plus 16 for the gzip wrapper; negative for
// a raw deflate stream.
constexpr int kGzipWindow = 15 + 16;
constexpr int kZlibWindow = 15;
constexpr int kRawWindow = -15;

// Whether the two bytes open a zlib stream (RFC 1950): deflate, and a
// header check that divides by 31.
bool OpensZlibStream(unsigned char first, unsigned char second) {
    return (first & 0x0F) == 8 && ((first << 8) | second) % 31 == 0;
}

}  // namespace

Inflater::Stream::~Stream() {
    if (initialised) inflateEnd(&z);
}

std::optional<Inflater> Inflater::For(std::string_view content_encoding) {
    const std::string encoding = tunegrab::utils::AsciiLower(content_encoding);
    if (encoding == "gzip" || encoding == "x-gzip") return Inflater(Format::kGzip);
    if (encoding == "deflate") return Inflater(Format::kDeflate);
    return std::nullopt;
}

tunegrab::Result<> Inflater::Start(int window_bits) {
    if (stream_->initialised) {
        inflateEnd(&stream_->z);
        stream_->initialised = false;
    }
    stream_->z = z_stream{};
    if (inflateInit2(&stream_->z, window_bits) != Z_OK) {
        return std::unexpected(tunegrab::Error("decompression set-up failed"));
    }
    stream_->initialised = true;
    started_ = true;
    return {};
}

tunegrab::Result<> Inflater::Feed(std::string_view input, std::string& output,
                                  std::size_t max_output) {
    if (!started_) {
        if (input.empty()) return {};
        // Servers send "deflate" both as the zlib stream it names and as a
        // bare deflate stream.
        int window = kGzipWindow;
        if (format_ == Format::kDeflate) {
            window = input.size() >= 2 && OpensZlibStream(static_cast<unsigned char>(input[0]),
                                                          static_cast<unsigned char>(input[1]))
                         ? kZlibWindow
                         : kRawWindow;
        }
        if (auto started = Start(window); !started) return started;
    }
    z_stream& z = stream_->z;
    const std::size_t limit = output.size() + max_output;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    char chunk[64 << 10];
    for (;;) {
        if (ended_) {
            if (z.avail_in == 0) break;
            // Another gzip member may follow; anything else does not belong.
            if (format_ != Format::kGzip || z.next_in[0] != 0x1f) {
                return std::unexpected(
                    tunegrab::Error("bytes after the end of the compressed body"));
            }
            Bytef* next = z.next_in;
            const uInt left = z.avail_in;
            if (auto started = Start(kGzipWindow); !started) return started;
            z.next_in = next;
            z.avail_in = left;
            ended_ = false;
        }
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int result = inflate(&z, Z_NO_FLUSH);
        output.append(chunk, sizeof chunk - z.avail_out);
        if (output.size() > limit) {
            return std::unexpected(tunegrab::Error(
                fmt::format("the compressed body expands beyond {} bytes at once", max_output)));
        }
        if (result == Z_STREAM_END) {
            ended_ = true;
            continue;
        }
        if (result == Z_BUF_ERROR) break;  // no progress possible until more input
        if (result != Z_OK) {
            return std::unexpected(tunegrab::Error(fmt::format(
                "damaged compressed body: {}", z.msg != nullptr ? z.msg : "inflate failed")));
        }
        // Everything taken and nothing held back: more input is needed.
        if (z.avail_in == 0 && z.avail_out != 0) break;
    }
    return {};
}

}  // namespace kite
