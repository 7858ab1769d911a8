/*
 * Encodes text with libqrencode and draws the modules as half-block characters, two rows to a
 * line. QrCodeFor measures the drawing's first line and replaces the whole code with a message if
 * it is too wide, since a wrapped code could not be scanned.
 */
#include "terminal/qr_code.h"

#include <fmt/format.h>
#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace tunegrab::terminal {
namespace {

constexpr int kQuietZone = 2;

// The library allocates the code, so its own function must release it.
struct FreeCode {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

Result<std::string> QrCodeText(std::string_view data) {
    const std::string text(data);
    // Version 0 lets the library choose the size, and the lowest error correction keeps the code
    // small.
    std::unique_ptr<QRcode, FreeCode> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
    if (!code) {
        return std::unexpected(
            Errorf("QR code of {} bytes: {}", data.size(), std::strerror(errno)));
    }
    const int width = code->width;
    // A code of 25 modules becomes 29 columns and 15 lines.
    const int size = width + 2 * kQuietZone;
    // Whether the module at (row, column) of the framed code is light.
    const auto light = [&](int row, int column) {
        row -= kQuietZone;
        column -= kQuietZone;
        if (row < 0 || column < 0 || row >= width || column >= width) return true;
        // The lowest bit of a module's byte is set when it is dark.
        return (code->data[row * width + column] & 1) == 0;
    };
    std::string drawn;
    for (int row = 0; row < size; row += 2) {
        for (int column = 0; column < size; ++column) {
            const bool top = light(row, column);
            // The framed size is odd, so the last line has no lower row and leaves that half
            // blank.
            const bool bottom = row + 1 < size ? light(row + 1, column) : false;
            drawn += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        drawn += '\n';
    }
    return drawn;
}

std::string QrCodeFor(std::string_view data, int columns) {
    auto drawn = QrCodeText(data);
    if (!drawn) return "(no QR code: " + drawn.error().Text() + ")\n";
    // One column per module, each a character of three bytes but the line
    // break.
    std::size_t width = 0;
    for (const char c : drawn->substr(0, drawn->find('\n'))) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so each character counts once.
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    if (static_cast<int>(width) > columns) {
        return fmt::format(
            "(the QR code is left out: it needs {} columns and the terminal has {}; widen the "
            "window and run again to see it)\n",
            width, columns);
    }
    return std::move(*drawn);
}

}  // namespace tunegrab::terminal
