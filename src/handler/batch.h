// The addresses of one run: those on the command line, then those of a
// batch file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/error.h"

namespace tunegrab::handler {

// The addresses in a batch file's text, one a line with the blanks around it
// (and a carriage return) left off; blank lines and lines whose first
// non-blank character is "#" are skipped.
std::vector<std::string> BatchAddresses(std::string_view text);

// The addresses of the batch file at the path, or of standard input for
// "-". A FIFO is read to its end, as `-a <(command)` hands one over.
Result<std::vector<std::string>> ReadBatchFile(const std::string& path);

}  // namespace tunegrab::handler
