// A volume read front to back in large chunks through one reused buffer.
#include "disk/VolumeScan.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "disk/readWriteInterface.h"

namespace quillon {

// Reads the aligned sectors that cover the range, then copies out the wanted bytes. For example,
// position 1000 and length 100 give start 512, lead 488 and whole 1024, so two sectors are read
// and the copy begins 488 bytes in.
std::vector<std::uint8_t> readBytesAt(readWriteInterface& reader, std::int64_t position, std::size_t length) {
    std::vector<std::uint8_t> bytes(length, 0);
    if (length == 0 || position < 0) return bytes;
    const std::int64_t start = position - position % kSectorSize;
    const auto lead = static_cast<std::size_t>(position - start);
    const std::size_t whole = (lead + length + kSectorSize - 1) / kSectorSize * kSectorSize;
    std::vector<std::uint8_t> sectors(whole, 0);
    // A failed seek or read returns the all-zero vector rather than any part of what was read.
    if (!reader.seek(start, 0) || !reader.read(sectors.data(), static_cast<std::uint32_t>(whole))) return bytes;
    std::copy_n(sectors.begin() + static_cast<std::ptrdiff_t>(lead), length, bytes.begin());
    return bytes;
}

// True only when the first byte is sector-aligned and every run of sectors from there up to
// `length` is reported unstored; a run may reach past `length`.
bool VolumeScan::unstored(std::int64_t offset, std::int64_t length) const {
    const std::int64_t first = reader.volumeBase + offset;
    if (first % kSectorSize != 0) return false;
    std::int64_t covered = 0;
    while (covered < length) {
        const std::int64_t sectors = reader.unstoredSectorsAt((first + covered) / kSectorSize);
        // A count of zero or less means the sector is stored, so the chunk must be read.
        if (sectors <= 0) return false;
        covered += sectors * kSectorSize;
    }
    return true;
}

bool VolumeScan::run(const std::function<bool(const ScanChunk&)>& visit) {
    // An empty volume, a zero chunk size or a start past the end visits nothing and still counts
    // as success.
    if (volumeBytes <= 0 || chunkBytes <= 0 || next >= volumeBytes) return true;
    std::vector<std::uint8_t> buffer;
    try {
        // One chunk plus the look-ahead is the most any single read asks for. If the allocation
        // fails, the method returns before any visit.
        buffer.resize(static_cast<std::size_t>(std::min(chunkBytes, volumeBytes)) + rules.lookAhead);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::int64_t index = 0; next >= 0 && next < volumeBytes; ++index) {
        ScanChunk chunk;
        chunk.index = index;
        chunk.offset = next;
        const std::int64_t own = std::min(chunkBytes, volumeBytes - chunk.offset);
        chunk.end = chunk.offset + own;
        // `next` is set before the visit, so a `continueAt` call made inside `visit` replaces it.
        next = chunk.end;
        // The look-ahead is cut at the volume's end. For example, volume 10, chunk 4 and
        // look-ahead 3 give lengths 7, 6 and 2.
        const auto length = static_cast<std::size_t>(
            std::min<std::int64_t>(own + static_cast<std::int64_t>(rules.lookAhead), volumeBytes - chunk.offset));
        // A chunk that cannot be positioned is skipped, not retried.
        const bool read = !unstored(chunk.offset, own) && reader.seek(chunk.offset, 0);
        if (read) {
            // The failure flag covers the look-ahead bytes as well as the chunk's own bytes.
            chunk.readFailed = !reader.read(buffer.data(), static_cast<std::uint32_t>(length));
            if (chunk.readFailed && !rules.keepsFailedReads) std::memset(buffer.data(), 0, length);
        } else if (rules.zerosWhereUnread) {
            std::memset(buffer.data(), 0, length);
        }
        // Otherwise `bytes` stays empty and `examined` stays 0.
        if (read || rules.zerosWhereUnread) {
            chunk.bytes = ByteView(buffer.data(), length);
            chunk.examined = static_cast<std::size_t>(own);
        }
        if (!visit(chunk)) break;
    }
    return true;
}

}  // namespace quillon
