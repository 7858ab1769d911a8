#include "terminal/qr_code.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tunegrab::terminal {
namespace {

// Code points of a UTF-8 line.
std::size_t Columns(const std::string& line) {
    std::size_t columns = 0;
    for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns;
}

// A login address as long as NetEase's, with its chain id, fits 80 columns
// in square lines framed by the light quiet zone.
TEST(QrCodeText, ALoginAddressFitsEightyColumnsInAFramedSquare) {
    const std::string address =
        "https://music.163.com/login?codekey=aca65293-5459-40ed-899d-7c597a613d52&chainId=v1_"
        "unknown-123456_web_login_1800000000000";
    auto drawn = QrCodeText(address);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().Text();
    std::istringstream lines(*drawn);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_FALSE(rows.empty());
    const std::size_t width = Columns(rows.front());
    EXPECT_LE(width, 80u);
    // Two module rows per line: about half as many lines as columns.
    EXPECT_EQ(rows.size(), (width + 1) / 2);
    for (const std::string& row : rows) EXPECT_EQ(Columns(row), width);
    // The quiet zone: the first line is light through and through.
    std::string light;
    for (std::size_t i = 0; i < width; ++i) light += "\u2588";
    EXPECT_EQ(rows.front(), light);
    // The top-left finder pattern begins dark two modules in.
    EXPECT_EQ(rows[1].substr(0, 6), "\u2588\u2588");
}

// A code wider than the terminal would wrap into noise: it is left out,
// with the reason.
TEST(QrCodeFor, LeavesOutACodeWiderThanTheTerminal) {
    const std::string address = "https://music.163.com/login?codekey=abc";
    const auto drawn = QrCodeText(address);
    ASSERT_TRUE(drawn.has_value());
    const std::size_t width = Columns(drawn->substr(0, drawn->find('\n')));
    EXPECT_EQ(QrCodeFor(address, static_cast<int>(width)), *drawn);
    EXPECT_EQ(QrCodeFor(address, static_cast<int>(width) - 1),
              "(the QR code is left out: it needs " + std::to_string(width) +
                  " columns and the terminal has " + std::to_string(width - 1) +
                  "; widen the window and run again to see it)\n");
}

}  // namespace
}  // namespace tunegrab::terminal
