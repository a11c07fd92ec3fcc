// A carving candidate's bytes, read window by window.
#include "raw/formats/CandidateBytes.h"

#include <algorithm>
#include <cstring>

#include "disk/readWriteInterface.h"

namespace quillon {

namespace {

constexpr std::int64_t kFirstReadAhead = 16 * 1024;

}  // namespace

void CandidateBytes::reset(std::int64_t candidateStart, std::int64_t candidateLimit) {
    start = candidateStart;
    end = std::max<std::int64_t>(candidateLimit, 0);
    windowFrom = 0;
    windowBytes = 0;
    readAhead = kFirstReadAhead;
}

void CandidateBytes::lend(const std::uint8_t* data, std::int64_t from, std::int64_t bytes) {
    lent = data;
    lentFrom = from;
    lentBytes = data ? bytes : 0;
    windowBytes = 0;  // a window in the old lent bytes is gone
}

// Whole sectors from the sector holding `offset`, as many as the window takes; the
// limit may end inside the last of them (it is never past the volume's end).
bool CandidateBytes::load(std::int64_t offset, std::size_t count) {
    if (offset >= windowFrom && offset + static_cast<std::int64_t>(count) <= windowFrom + windowBytes) return true;
    if (window.empty()) window.resize(kWindow + kSectorSize);
    const std::int64_t from = offset / kSectorSize * kSectorSize;
    const std::int64_t asked = offset - from + static_cast<std::int64_t>(count);
    const std::int64_t wanted = std::min<std::int64_t>(
        {std::max(asked, readAhead), static_cast<std::int64_t>(kWindow) + kSectorSize, end - from});
    readAhead = std::min<std::int64_t>(readAhead * 2, static_cast<std::int64_t>(kWindow));
    const std::int64_t sectors = (wanted + kSectorSize - 1) / kSectorSize * kSectorSize;
    windowFrom = from;
    windowBytes = 0;
    if (wanted <= 0) return false;
    // The lent bytes, as far as they go from here, serve without a read.
    const std::int64_t inLent = start + from - lentFrom;
    if (lent && inLent >= 0 && inLent < lentBytes && lentBytes - inLent >= asked) {
        windowData = lent + inLent;
        windowBytes = std::min(lentBytes - inLent, end - from);
        return true;
    }
    windowData = window.data();
    // Sectors that cannot be read come back as zeros, which no format takes for itself.
    if (!reader.seek(start + from, 0)) std::memset(window.data(), 0, static_cast<std::size_t>(sectors));
    else reader.read(window.data(), static_cast<std::uint32_t>(sectors));
    windowBytes = wanted;
    return true;
}

ByteView CandidateBytes::at(std::int64_t offset, std::size_t count) {
    if (offset < 0 || offset >= end) return ByteView();
    count = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(std::min(count, kWindow)), end - offset));
    if (!load(offset, count)) return ByteView();
    const std::int64_t inside = offset - windowFrom;
    const std::int64_t held = std::min<std::int64_t>(static_cast<std::int64_t>(count), windowBytes - inside);
    return ByteView(windowData + inside, static_cast<std::size_t>(std::max<std::int64_t>(held, 0)));
}

ByteView CandidateBytes::ahead(std::int64_t offset) {
    if (offset < 0 || offset >= end) return ByteView();
    if (offset < windowFrom || offset >= windowFrom + windowBytes) load(offset, 1);
    const std::int64_t inside = offset - windowFrom;
    return ByteView(windowData + inside, static_cast<std::size_t>(std::max<std::int64_t>(windowBytes - inside, 0)));
}

std::optional<std::int64_t> CandidateBytes::find(std::string_view needle, std::int64_t from, std::int64_t to) {
    if (needle.empty() || needle.size() > kWindow / 2) return std::nullopt;
    to = std::min(to, end);
    const auto overlap = static_cast<std::int64_t>(needle.size() - 1);
    while (from + static_cast<std::int64_t>(needle.size()) <= to) {
        ByteView view = ahead(from);
        // A window ending inside the needle: read on from here.
        if (view.size() < needle.size()) view = at(from, std::max<std::size_t>(needle.size(), kWindow / 2));
        view = view.sub(0, static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(view.size()), to - from)));
        if (view.size() < needle.size()) return std::nullopt;
        const std::string_view text = view.bytes(0, view.size());
        if (const std::size_t hit = text.find(needle); hit != std::string_view::npos)
            return from + static_cast<std::int64_t>(hit);
        from += static_cast<std::int64_t>(view.size()) - overlap;
    }
    return std::nullopt;
}

}  // namespace quillon
