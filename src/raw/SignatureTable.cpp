// The signatures compared with every sector, and the search for an ending signature.
#include "raw/SignatureTable.h"

#include <algorithm>
#include <cstring>

namespace quillon {

// Rows are filled in index order, so every rowsByByte list and wildRows come out ascending, and
// match() relies on that to stop early. Signatures longer than 10 bytes are cut to 10.
void SignatureTable::build(const std::vector<SearchKey>& keys) {
    rows.assign(2 * keys.size(), SignatureRow{});
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const SearchKey& key = keys[i];
        SignatureRow& start = rows[i];
        SignatureRow& end = rows[keys.size() + i];
        // Ending rows keep offset 0, so an ending signature is compared at the start of the
        // sector.
        start.entry = end.entry = key.entryNumber;
        start.offset = key.startOffset;
        start.length = static_cast<std::uint8_t>(std::min(key.startSignature.size(), start.bytes.size()));
        end.length = static_cast<std::uint8_t>(std::min(key.endSignature.size(), end.bytes.size()));
        std::copy_n(key.startSignature.begin(), start.length, start.bytes.begin());
        std::copy_n(key.endSignature.begin(), end.length, end.bytes.begin());
    }
    anchors.clear();
    wildRows.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SignatureRow& row = rows[i];
        // Rows of one byte or none, or with a negative offset, go into no index, so match() can
        // never report them.
        if (row.length <= 1 || row.offset < 0) continue;
        const auto fixed = std::find_if(row.bytes.begin(), row.bytes.begin() + row.length,
                                        [](std::uint8_t byte) { return byte != kWildcard; });
        if (fixed == row.bytes.begin() + row.length) {
            wildRows.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        // For example, a row at offset 4 whose first two bytes are wildcards is filed at sector
        // position 6, under the value of its third byte.
        const std::size_t position = static_cast<std::size_t>(row.offset) + static_cast<std::size_t>(fixed - row.bytes.begin());
        // Rows whose first fixed byte falls at the same sector position share one Anchor.
        auto anchor = std::find_if(anchors.begin(), anchors.end(), [&](const Anchor& a) { return a.position == position; });
        if (anchor == anchors.end()) {
            anchors.emplace_back();
            anchor = anchors.end() - 1;
            anchor->position = position;
        }
        anchor->rowsByByte[*fixed].push_back(static_cast<std::uint32_t>(i));
    }
}

bool SignatureTable::rowMatches(std::size_t index, const std::uint8_t* sector, std::size_t size) const {
    const SignatureRow& row = rows[index];
    const auto offset = static_cast<std::size_t>(row.offset);
    // offset is checked against size first, so `size - offset` cannot wrap around.
    if (offset > size || row.length > size - offset) return false;
    return signatureMatches(sector + offset, row.bytes.data(), row.length);
}

// The lowest row that matches: the rows each sector byte can start are looked up by
// their first fixed byte, so a sector costs one look-up per place rather than one
// compare per row.
std::optional<SectorMatch> SignatureTable::match(const std::uint8_t* sector, std::size_t size) const {
    // rows.size() is past every row and stands for "no match yet".
    std::size_t best = rows.size();
    for (const Anchor& anchor : anchors) {
        if (anchor.position >= size) continue;
        for (const std::uint32_t index : anchor.rowsByByte[sector[anchor.position]]) {
            // Each list is ascending, so the first row that matches is this anchor's lowest, and
            // once index reaches best nothing lower can follow.
            if (index >= best) break;
            if (rowMatches(index, sector, size)) {
                best = index;
                break;
            }
        }
    }
    // Wildcard-only rows have no anchor byte and are tried last, in ascending order; one wins only
    // when it is below best.
    for (const std::uint32_t index : wildRows) {
        if (index >= best) break;
        if (rowMatches(index, sector, size)) best = index;
    }
    if (best == rows.size()) return std::nullopt;
    // Indexes below keyCount are starting rows, the rest are ending rows.
    return SectorMatch{rows[best].entry, best < keyCount() ? SignatureKind::Start : SignatureKind::End};
}

bool signatureMatches(const std::uint8_t* data, const std::uint8_t* signature, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (signature[i] != kWildcard && signature[i] != data[i]) return false;
    return true;
}

bool signatureMatches(const std::uint8_t* data, const std::vector<std::uint8_t>& signature) {
    return signatureMatches(data, signature.data(), signature.size());
}

namespace {

// The byte the search looks for first: one that is rare in ordinary data if there is
// one (not 0x00 or 0xFF), else any fixed byte; -1 when every byte is a wildcard.
std::ptrdiff_t anchorOf(const std::vector<std::uint8_t>& signature) {
    std::ptrdiff_t fallback = -1;
    // Scans from the end, so it returns the last fixed byte that is not 0x00 or 0xFF. For {0x00,
    // *, 0x41, 0xFF} it returns 2.
    for (std::size_t i = signature.size(); i-- > 0;) {
        const std::uint8_t byte = signature[i];
        if (byte == kWildcard) continue;
        if (byte != 0x00 && byte != 0xFF) return static_cast<std::ptrdiff_t>(i);
        fallback = static_cast<std::ptrdiff_t>(i);
    }
    return fallback;
}

}  // namespace

std::size_t findSignature(const std::uint8_t* data, std::size_t size, std::size_t from, std::size_t to,
                          const std::vector<std::uint8_t>& signature) {
    const std::size_t length = signature.size();
    // An empty signature, or one longer than the data, is never found.
    if (length == 0 || length > size) return to;
    // Positions from which the whole signature still lies inside the data.
    const std::size_t last = std::min(to, size - length + 1);
    const std::ptrdiff_t anchor = anchorOf(signature);
    // A signature made only of wildcards matches anywhere, so the first position in range is the
    // answer.
    if (anchor < 0) return from < last ? from : to;
    const auto shift = static_cast<std::size_t>(anchor);
    const std::uint8_t wanted = signature[shift];
    std::size_t position = from;
    while (position < last) {
        // Searches for the anchor byte only where it would sit for the starts in [position, last).
        // Subtracting shift turns the hit back into a start position.
        const void* hit = std::memchr(data + position + shift, wanted, last - position);
        if (hit == nullptr) return to;
        const std::size_t candidate = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data) - shift;
        if (signatureMatches(data + candidate, signature)) return candidate;
        // Resumes one byte past the failed start, so every start in range is tried.
        position = candidate + 1;
    }
    return to;
}

}  // namespace quillon
