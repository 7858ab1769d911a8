// A QR code drawn with text: two module rows per line in half-block
// characters, so that a login address fits 80 columns.
#pragma once

#include <string>
#include <string_view>

#include "utils/error.h"

namespace tunegrab::terminal {

// The code of the text, one line per two module rows, each ending in "\n",
// with a quiet zone of two modules around it. Light modules are drawn as
// blocks, dark ones as blanks: on a terminal with a dark background, the
// usual case, the code then shows dark on light, as scanners expect.
Result<std::string> QrCodeText(std::string_view data);

// What a terminal `columns` wide shows of the code: the code where it fits,
// else a line that says it was left out and why (the address to open goes
// below it in either case).
std::string QrCodeFor(std::string_view data, int columns);

}  // namespace tunegrab::terminal
