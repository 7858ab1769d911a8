/*
 * Builds small MP3, FLAC and M4A files byte by byte, with headers that state a chosen length and
 * zeros where the sound would be. Two helpers carry the binary formats: one writes big-endian
 * numbers, the other wraps a body in an MP4 atom, and atoms are nested from the inside out because
 * each size covers its finished body. AudioOf adds a marked text to such a file and TextOf finds
 * it again, so the two must agree on the markers. Some M4A variants state table sizes that their
 * data does not match.
 */
#include "support/audio.h"

#include <cstdint>

namespace tunegrab::testing {
namespace {

constexpr std::string_view kTextOpens = "\x01<text>";
constexpr std::string_view kTextEnds = "</text>\x01";

// Fills the bytes from last to first, taking the low eight bits each time: 4096 in 2 bytes gives
// 10 00. Bits that do not fit the width are dropped silently.
std::string BigEndian(std::uint64_t value, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    }
    return out;
}

// The size counts its own 4 bytes and the 4 of the type, so a 64-byte body gives 72. The type must
// be exactly four characters, or the size is wrong.
std::string Atom(std::string_view type, const std::string& body) {
    return BigEndian(8 + body.size(), 4) + std::string(type) + body;
}

}  // namespace

// Each frame lasts 36 ms, and the two added frames make up for the rounding down: 2 seconds give
// 55 + 2 = 57 frames, or 2,052 bytes.
std::string SilentMp3(double seconds) {
    // Header FF F3 18 C0: MPEG-2, Layer III, no CRC, 8 kbit/s, 16 kHz, mono;
    // 36 bytes a frame, the side information and data all zero: silence.
    std::string frame(36, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xF3';
    frame[2] = '\x18';
    frame[3] = '\xC0';
    const auto frames = static_cast<std::size_t>(seconds * 1000 / 36) + 2;
    std::string audio;
    audio.reserve(frames * frame.size());
    for (std::size_t i = 0; i < frames; ++i) audio += frame;
    return audio;
}

std::string SilentFlac(double seconds) {
    constexpr std::uint64_t kRate = 8000;
    // Must fit in 36 bits, as a larger count would spill into the sample-size field when the
    // values are packed together below.
    const auto samples = static_cast<std::uint64_t>(seconds * kRate);
    std::string info;
    info += BigEndian(4096, 2) + BigEndian(4096, 2);  // block sizes
    info += BigEndian(0, 3) + BigEndian(0, 3);        // frame sizes: not known
    // 20 bits rate, 3 bits channels - 1, 5 bits bits per sample - 1, 36 bits samples.
    info += BigEndian((kRate << 44) | (0ULL << 41) | (15ULL << 36) | samples, 8);
    info += std::string(16, '\0');  // MD5 of the audio: not known
    // The byte 80 marks the stream information as the last metadata block. The explicit length of
    // 1 keeps it a single byte, and the three bytes after it give the block's length, 34.
    return "fLaC" + std::string("\x80", 1) + BigEndian(info.size(), 3) + info +
           std::string(64, '\0');
}

namespace {

// An M4A of `seconds` whose sample table holds `more` after its description.
std::string M4aWithTable(double seconds, const std::string& more, const std::string& in_trak = "",
                         const std::string& in_moov = "") {
    constexpr std::uint64_t kRate = 8000;
    const auto samples = static_cast<std::uint64_t>(seconds * kRate);
    const std::string version_flags(4, '\0');
    const std::string ftyp = Atom("ftyp", "M4A " + BigEndian(0, 4) + "M4A mp42isom");
    // The length is stated twice in different units: here in milliseconds, in mdhd in samples. For
    // 3 seconds that is 3000 and 24000, and the two should stay in step.
    const std::string mvhd =
        Atom("mvhd", version_flags + BigEndian(0, 8) + BigEndian(1000, 4) +
                         BigEndian(static_cast<std::uint64_t>(seconds * 1000), 4) +
                         BigEndian(0x00010000, 4) + BigEndian(0x0100, 2) + std::string(10, '\0') +
                         std::string(36, '\0') + std::string(24, '\0') + BigEndian(2, 4));
    const std::string mdhd =
        Atom("mdhd", version_flags + BigEndian(0, 8) + BigEndian(kRate, 4) + BigEndian(samples, 4) +
                         BigEndian(0x55C4, 2) + BigEndian(0, 2));
    const std::string hdlr =
        Atom("hdlr", version_flags + BigEndian(0, 4) + "soun" + std::string(12, '\0') + '\0');
    const std::string mp4a = Atom(
        "mp4a", std::string(6, '\0') + BigEndian(1, 2) + std::string(8, '\0') + BigEndian(1, 2) +
                    BigEndian(16, 2) + BigEndian(0, 4) + BigEndian(kRate << 16, 4));
    const std::string stsd = Atom("stsd", version_flags + BigEndian(1, 4) + mp4a);
    // The three extra strings land at different depths: `more` inside the sample table, `in_trak`
    // beside the track's media, `in_moov` after the track. This lets the same kind of atom stand
    // in or out of its proper place.
    const std::string moov = Atom(
        "moov",
        mvhd +
            Atom("trak",
                 Atom("mdia", mdhd + hdlr + Atom("minf", Atom("stbl", stsd + more))) + in_trak) +
            in_moov);
    return ftyp + moov + Atom("mdat", std::string(64, '\0'));
}

}  // namespace

std::string SilentM4a(double seconds) { return M4aWithTable(seconds, ""); }

std::string M4aWithChunkOffsets(std::uint32_t claimed, std::uint32_t held) {
    // The atom's own size follows `held`, so only the count inside it can be false: 10 claimed and
    // 2 held leaves 8 bytes of entries.
    return M4aWithTable(3, Atom("stco", std::string(4, '\0') + BigEndian(claimed, 4) +
                                            std::string(std::size_t{4} * held, '\0')));
}

std::string M4aWithStrayChunkOffsets(std::uint32_t claimed, std::string_view where) {
    const std::string co64 = Atom("co64", std::string(4, '\0') + BigEndian(claimed, 4));
    // Any other value of `where` selects the item list.
    if (where == "trak/udta") return M4aWithTable(3, "", Atom("udta", co64));
    const std::string hdlr = Atom("hdlr", std::string(8, '\0') + "mdirappl" + std::string(9, '\0'));
    return M4aWithTable(3, "", "",
                        Atom("udta", Atom("meta", std::string(4, '\0') + hdlr + Atom("ilst", co64))));
}

std::string AudioOf(std::string_view text, std::string_view type, double seconds) {
    const std::string marked = std::string(kTextOpens) + std::string(text) + std::string(kTextEnds);
    if (type == "flac") return SilentFlac(seconds) + marked;
    if (type == "m4a") {
        // The text rides in a free atom after the media data.
        return SilentM4a(seconds) + Atom("free", marked);
    }
    // Any type other than "flac" and "m4a" gets MP3.
    return SilentMp3(seconds) + marked;
}

std::string TextOf(const std::string& saved) {
    // Searches from the end, so the last marked text wins. For a 2-second MP3 the marker opens at
    // 2052 and the text starts 7 bytes on, at 2059. Without a closing marker, the rest of the file
    // is returned.
    const std::size_t opens = saved.rfind(kTextOpens);
    if (opens == std::string::npos) return saved;
    const std::size_t start = opens + kTextOpens.size();
    const std::size_t ends = saved.find(kTextEnds, start);
    return saved.substr(start, ends == std::string::npos ? std::string::npos : ends - start);
}

}  // namespace tunegrab::testing
