// MP3: the ID3v2 tag (its size in four 7-bit bytes, a footer when flagged), then
// MPEG audio frames, each header giving its length, to the last frame, and an
// ID3v1 tag when one follows. An encoder's "Xing" or "Info" frame first says how
// many bytes the frames take, which tells a cut file from a whole one.
#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

// Bit rates in kbit/s by version group (MPEG-1, MPEG-2/2.5) and layer (I, II, III).
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
constexpr int kSampleRates[3] = {44100, 48000, 32000};
// At least this many frames in a row before the audio counts.
constexpr int kLeastFrames = 3;

struct Frame {
    std::uint32_t kind = 0;  // version, layer and sample rate bits: the same in every frame
    std::int64_t length = 0;
};

std::optional<Frame> frameAt(const ByteView& header) {
    const std::uint32_t word = header.be32(0);
    if (!header.ok() || (word >> 21) != 0x7FF) return std::nullopt;
    const int version = (word >> 19) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (word >> 17) & 3;    // 3 layer I, 2 layer II, 1 layer III
    const int rateIndex = (word >> 12) & 15;
    const int sampleIndex = (word >> 10) & 3;
    const int padding = (word >> 9) & 1;
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) return std::nullopt;
    const int group = version == 3 ? 0 : 1;
    const std::int64_t bitRate = std::int64_t{kBitRates[group][3 - layer][rateIndex]} * 1000;
    const std::int64_t sampleRate = kSampleRates[sampleIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    Frame frame;
    frame.kind = word & 0xFFFE0C00;
    if (layer == 3) frame.length = (12 * bitRate / sampleRate + padding) * 4;
    else if (layer == 1 && version != 3) frame.length = 72 * bitRate / sampleRate + padding;
    else frame.length = 144 * bitRate / sampleRate + padding;
    return frame;
}

// The byte count of the "Xing"/"Info" frame at `at`, nullopt when there is none. It
// follows the side information: 32 or 17 bytes in MPEG-1 (stereo, mono), 17 or 9
// in MPEG-2 and 2.5.
std::optional<std::int64_t> framesBytes(CandidateBytes& bytes, std::int64_t at) {
    const ByteView frame = bytes.at(at, 64);
    const std::uint32_t word = frame.be32(0);
    const bool mpeg1 = ((word >> 19) & 3) == 3;
    const bool mono = ((word >> 6) & 3) == 3;
    const std::size_t tag = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (!frame.matches(tag, "Xing") && !frame.matches(tag, "Info")) return std::nullopt;
    const std::uint32_t flags = frame.be32(tag + 4);
    if (!(flags & 2)) return std::nullopt;
    const std::size_t count = tag + 8 + ((flags & 1) ? 4 : 0);
    return frame.ok() ? std::optional<std::int64_t>(frame.be32(count)) : std::nullopt;
}

}  // namespace

CheckResult checkMp3(CandidateBytes& bytes) {
    const ByteView tag = bytes.at(0, 10);
    const std::uint8_t version = tag.u8(3);
    const std::uint8_t flags = tag.u8(5);
    std::int64_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        if (tag.u8(i) & 0x80) return notThisType();
        size = (size << 7) | tag.u8(i);
    }
    if (!tag.ok() || !tag.matches(0, "ID3") || version < 2 || version > 4 || tag.u8(4) == 0xFF) return notThisType();
    std::int64_t at = 10 + size + ((version == 4 && (flags & 0x10)) ? 10 : 0);
    // Some writers pad after the tag with zeros the size leaves out.
    while (at < bytes.limit()) {
        const ByteView view = bytes.at(at, 4096);
        std::size_t zeros = 0;
        while (zeros < view.size() && view.u8(zeros) == 0) ++zeros;
        at += static_cast<std::int64_t>(zeros);
        if (zeros < view.size() || view.size() == 0) break;
    }
    const auto expected = framesBytes(bytes, at);
    const std::int64_t firstFrame = at;
    int frames = 0;
    std::uint32_t kind = 0;
    while (true) {
        const auto frame = frameAt(bytes.at(at, 4));
        if (!frame || (frames > 0 && frame->kind != kind) || at + frame->length > bytes.limit()) break;
        kind = frame->kind;
        at += frame->length;
        ++frames;
    }
    if (frames < kLeastFrames) return damaged(at);
    if (expected) {
        if (at < firstFrame + *expected) return damaged(at);
        at = firstFrame + *expected;
    }
    if (bytes.at(at, 3).matches(0, "TAG") && at + 128 <= bytes.limit()) at += 128;
    return whole(at);
}

}  // namespace quillon
