// Where a body goes as it arrives (BodyStream::StreamTo): its bytes are
// handed over on the transport thread, the sink's own work runs on the
// caller's thread while it waits, and the rest of a plain body of known
// length may go from the connection into the sink's file instead.
#pragma once

#include <cstdint>
#include <string_view>

#include "utils/error.h"

namespace kite {

class BodySink {
public:
    virtual ~BodySink() = default;

    // The next bytes of the body. On the transport thread, which they hold
    // up, so this must be quick.
    virtual tunegrab::Result<> Take(std::string_view chunk) = 0;

    // How many more bytes go between two runs of Meanwhile; 0: it never
    // runs.
    virtual std::int64_t MeanwhileEvery() const { return 0; }
    // Work of the caller's, on its thread while it waits for the body.
    virtual void Meanwhile() {}

    // Whether the sink has a file that the rest of the body may go into
    // straight from the connection (see kite/splice.h).
    virtual bool HasFile() const { return false; }
    // Whether the bytes may go past Take from here on: everything it was
    // handed is in the file. Asked on the transport thread.
    virtual tunegrab::Result<bool> FileReady() { return false; }
    // Moves exactly `bytes` bytes from the pipe into the file, on the
    // caller's thread.
    virtual tunegrab::Result<> TakeFromPipe(int /*pipe*/, std::int64_t /*bytes*/) {
        return std::unexpected(tunegrab::Error("the sink has no file"));
    }
};

}  // namespace kite
