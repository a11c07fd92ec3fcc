// JPEG: marker segments from the start of image to its end, the entropy-coded data
// after each start of scan walked byte by byte. A thumbnail's end of image sits
// inside an APP segment, which is passed over whole by its length.
#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kDnl = 0xDC;

bool isRestart(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Markers that carry a length: frames, tables, application data, comments.
bool hasSegment(std::uint8_t marker) {
    return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xDA && marker <= 0xDF) || marker >= 0xE0;
}

struct ScanEnd {
    std::int64_t at = 0;  // the marker that ends the scan, or where the data broke
    bool holds = false;
};

// The entropy-coded data of one scan from `at`, up to the marker that ends it; it
// breaks at restarts out of turn or at the limit.
ScanEnd scanEnd(CandidateBytes& bytes, std::int64_t at) {
    int nextRestart = 0;
    while (true) {
        ByteView view = bytes.ahead(at);
        if (view.size() < 2) view = bytes.at(at, 2);
        if (view.size() < 2) return {at, false};
        const std::uint8_t* data = view.data();
        std::size_t i = 0;
        const std::size_t last = view.size() - 1;  // a marker needs the byte after its FF
        for (; i < last; ++i) {
            if (data[i] != 0xFF) continue;
            const std::uint8_t next = data[i + 1];
            if (next == 0x00) {
                ++i;
            } else if (isRestart(next)) {
                if (next - 0xD0 != nextRestart) return {at + static_cast<std::int64_t>(i), false};
                nextRestart = (nextRestart + 1) % 8;
                ++i;
            } else if (next != 0xFF) {
                return {at + static_cast<std::int64_t>(i), true};
            }
        }
        at += static_cast<std::int64_t>(i);
    }
}

}  // namespace

CheckResult checkJpeg(CandidateBytes& bytes) {
    ByteView head = bytes.at(0, 4);
    if (head.u8(0) != 0xFF || head.u8(1) != kSoi || head.u8(2) != 0xFF || !hasSegment(head.u8(3)))
        return notThisType();
    std::int64_t at = 2;
    bool frame = false, progressive = false, scanned = false;
    while (true) {
        ByteView marker = bytes.at(at, 4);
        if (marker.u8(0) != 0xFF) return damaged(at);
        std::uint8_t code = marker.u8(1);
        while (code == 0xFF) {  // fill bytes before a marker
            marker = bytes.at(++at, 4);
            code = marker.u8(1);
        }
        if (!marker.ok()) return damaged(at);
        if (code == kEoi) return scanned ? whole(at + 2) : damaged(at + 2);
        if (code == kSoi || isRestart(code) || !hasSegment(code)) return damaged(at);
        // After a scan, a baseline image ends; a progressive one goes on with tables and scans.
        if (scanned && !progressive && code != kDnl) return damaged(at);
        const std::int64_t length = marker.be16(2);
        if (length < 2) return damaged(at);
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            if (frame && !progressive) return damaged(at);
            frame = true;
            progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
        }
        if (code == kSos) {
            // Ns components, 6 + 2·Ns bytes, and only after a frame header.
            const std::uint8_t components = bytes.at(at + 4, 1).u8(0);
            if (!frame || components < 1 || components > 4 || length != 6 + 2 * components) return damaged(at);
            const ScanEnd end = scanEnd(bytes, at + 2 + length);
            if (!end.holds) return damaged(end.at);
            scanned = true;
            at = end.at;
            continue;
        }
        at += 2 + length;
    }
}

}  // namespace quillon
