/*
 * Stores each log write as its own string under a lock, so threads can log while a test takes
 * copies.
 */
#include "support/capture_writer.h"

namespace tunegrab::testing {

std::error_code CaptureWriter::Write(std::string_view bytes) {
    std::lock_guard lock(mu_);
    writes_.emplace_back(bytes);
    return {};
}

std::vector<std::string> CaptureWriter::Writes() const {
    std::lock_guard lock(mu_);
    return writes_;
}

std::string CaptureWriter::All() const {
    std::lock_guard lock(mu_);
    std::string all;
    for (const auto& write : writes_) all += write;
    return all;
}

CapturedDefaultLog::CapturedDefaultLog()
    : previous_writer_(scribe::Default().GetWriter()), previous_level_(scribe::Level()) {
    scribe::Default().SetOutput(writer_);
}

// The body runs before writer_ is destroyed, so the default logger is off that sink before it
// goes.
CapturedDefaultLog::~CapturedDefaultLog() {
    scribe::Default().SetOutput(previous_writer_);
    scribe::SetLevel(previous_level_);
}

}  // namespace tunegrab::testing
