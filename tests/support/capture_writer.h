// A log sink that keeps what it gets, for asserting on log lines.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "scribe/scribe.h"

namespace tunegrab::testing {

class CaptureWriter final : public scribe::Writer {
public:
    std::error_code Write(std::string_view bytes) override;

    // Every write, in order.
    std::vector<std::string> Writes() const;
    std::string All() const;

private:
    mutable std::mutex mu_;
    std::vector<std::string> writes_;
};

// Sends the default logger's lines to a capture for the scope, and puts its
// sink and threshold back afterwards.
class CapturedDefaultLog {
public:
    CapturedDefaultLog();
    ~CapturedDefaultLog();
    CapturedDefaultLog(const CapturedDefaultLog&) = delete;
    CapturedDefaultLog& operator=(const CapturedDefaultLog&) = delete;

    const CaptureWriter& writer() const { return writer_; }

private:
    CaptureWriter writer_;
    scribe::Writer& previous_writer_;
    scribe::LogLevel previous_level_;
};

}  // namespace tunegrab::testing
