// Ctrl-C and termination: the process leaves no temporary file behind.
#pragma once

namespace tunegrab::utils {

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it
// starts afterwards, and hands them to a thread of their own that removes
// the temporary files still in flight and ends the process with 128 plus
// the signal's number (130, 143). Call first thing in main.
void ExitCleanlyOnInterrupt();

}  // namespace tunegrab::utils
