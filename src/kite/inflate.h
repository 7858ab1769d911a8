// Decodes a gzip or deflate body as it arrives, and knows whether the
// stream reached its own end: a compressed body that stops early is cut
// short whatever the HTTP framing around it says.
#pragma once

#include <zlib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "utils/error.h"

namespace kite {

class Inflater {
public:
    // The decoder of a Content-Encoding ("gzip", "x-gzip", "deflate", in any
    // letter case); none for one it does not know.
    static std::optional<Inflater> For(std::string_view content_encoding);

    Inflater(Inflater&&) noexcept = default;
    Inflater& operator=(Inflater&&) noexcept = default;
    ~Inflater() = default;

    // Appends what the bytes decode to. Fails on a damaged stream (a wrong
    // check sum or length included), on bytes after its end that start no
    // further gzip member, and when one call would add more than max_output.
    tunegrab::Result<> Feed(std::string_view input, std::string& output, std::size_t max_output);
    // Whether the stream ended, its trailer checked.
    bool Ended() const { return ended_; }

private:
    enum class Format { kGzip, kDeflate };
    struct Stream {
        z_stream z{};
        bool initialised = false;
        ~Stream();
    };

    explicit Inflater(Format format) : format_(format), stream_(std::make_unique<Stream>()) {}
    tunegrab::Result<> Start(int window_bits);

    Format format_;
    std::unique_ptr<Stream> stream_;
    bool ended_ = false;
    bool started_ = false;
};

}  // namespace kite
