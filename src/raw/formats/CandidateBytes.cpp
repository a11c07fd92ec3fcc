// A carving candidate's bytes, read window by window.
#include "raw/formats/CandidateBytes.h"

#include <algorithm>
#include <cstring>

#include "disk/readWriteInterface.h"

namespace quillon {

void CandidateBytes::reset(std::int64_t candidateStart, std::int64_t candidateLimit) {
    start = candidateStart;
    end = std::max<std::int64_t>(candidateLimit, 0);
    windowFrom = 0;
    windowBytes = 0;
}

// Whole sectors from the sector holding `offset`, as many as the window takes; the
// limit may end inside the last of them (it is never past the volume's end).
bool CandidateBytes::load(std::int64_t offset, std::size_t count) {
    if (offset >= windowFrom && offset + static_cast<std::int64_t>(count) <= windowFrom + windowBytes) return true;
    if (window.empty()) window.resize(kWindow + kSectorSize);
    const std::int64_t from = offset / kSectorSize * kSectorSize;
    const std::int64_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(kWindow) + kSectorSize, end - from);
    const std::int64_t sectors = (wanted + kSectorSize - 1) / kSectorSize * kSectorSize;
    windowFrom = from;
    windowBytes = 0;
    if (wanted <= 0) return false;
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
    return ByteView(window.data() + inside, static_cast<std::size_t>(std::max<std::int64_t>(held, 0)));
}

std::optional<std::int64_t> CandidateBytes::find(std::string_view needle, std::int64_t from, std::int64_t to) {
    if (needle.empty() || needle.size() > kWindow / 2) return std::nullopt;
    to = std::min(to, end);
    const auto overlap = static_cast<std::int64_t>(needle.size() - 1);
    while (from + static_cast<std::int64_t>(needle.size()) <= to) {
        const std::size_t span = static_cast<std::size_t>(std::min<std::int64_t>(kWindow / 2, to - from));
        const ByteView view = at(from, span);
        if (view.size() < needle.size()) return std::nullopt;
        const std::string_view text = view.bytes(0, view.size());
        if (const std::size_t hit = text.find(needle); hit != std::string_view::npos)
            return from + static_cast<std::int64_t>(hit);
        from += static_cast<std::int64_t>(view.size()) - overlap;
    }
    return std::nullopt;
}

}  // namespace quillon
