// Repairing UTF-8 as it streams past, for texts too large to hold whole.
#pragma once

#include <cstddef>
#include <limits>
#include <streambuf>
#include <string>
#include <vector>

namespace tunegrab::utils {

// Reads the source a chunk at a time and hands on its bytes with every byte
// that is not part of a valid character replaced by U+FFFD, as ToValidUtf8
// does for a whole text: a character cut by a chunk's end waits for the
// rest of it.
class Utf8RepairingBuffer : public std::streambuf {
public:
    explicit Utf8RepairingBuffer(std::streambuf& source, std::size_t chunk_bytes = 64 * 1024);

    // Hands on about `most` bytes more from here (a chunk more at worst),
    // then behaves as if the text ended; the reader of one bounded value
    // sets this before each value.
    void LimitFromHere(std::size_t most);
    // Whether the text seemed to end only because of that limit.
    bool Limited() const { return limited_; }

protected:
    int_type underflow() override;

private:
    std::size_t Consumed() const;

    std::streambuf& source_;
    std::vector<char> raw_;
    std::size_t carried_ = 0;  // bytes of an unfinished character kept from the last chunk
    std::string repaired_;
    std::size_t handed_ = 0;  // bytes of repaired text given out so far
    std::size_t limit_at_ = std::numeric_limits<std::size_t>::max();
    bool limited_ = false;
};

}  // namespace tunegrab::utils
