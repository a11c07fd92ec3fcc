// Replaying a VHDX log in memory. Every entry is checked whole (its CRC-32C, the
// sequence number in each descriptor and data sector) before any of it is used;
// only the active sequence, from the tail its newest entry names to that entry, is
// applied, oldest first, exactly as the writer would have applied it.
#include "disk/VhdxLog.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "disk/VhdxHeader.h"

namespace quillon {

namespace {

constexpr std::uint32_t kSector = VhdxLogEntryHeader::kSector;
constexpr std::size_t kDescriptorSize = 32;

// Counts the sectors taken by the 64-byte header and its 32-byte descriptors, rounded up. For
// example, 126 descriptors need 64 + 4032 = 4096 bytes, which is one sector, while 127 need 4128
// bytes, which is two. The sum is done in 64 bits so a huge count cannot wrap before the division.
std::uint32_t descriptorSectors(std::uint32_t count) {
    return static_cast<std::uint32_t>((VhdxLogEntryHeader::kSize + std::uint64_t{count} * kDescriptorSize + kSector - 1) /
                                      kSector);
}

}  // namespace

// Reads `count` bytes starting `position` bytes into the ring and continues at the ring's start
// once its end is passed. For example, in a 1 MiB log, 8 KiB read from 1 MiB − 4 KiB takes 4 KiB
// from the end and 4 KiB from the start. Callers pass positions below logLength.
std::vector<std::uint8_t> VhdxLogOverlay::readRing(std::uint32_t position, std::uint32_t count) const {
    std::vector<std::uint8_t> bytes(count);
    const std::uint32_t first = std::min(count, logLength - position);
    file.fill(static_cast<std::int64_t>(logOffset + position), bytes.data(), first);
    if (first < count) file.fill(static_cast<std::int64_t>(logOffset), bytes.data() + first, count - first);
    return bytes;
}

// Descriptors follow the 64-byte header; data sectors follow the descriptor sectors,
// one per data descriptor. A data descriptor keeps the first 8 and last 4 bytes of
// its 4 KiB; the data sector holds the 4084 between, framed by the sequence number.
std::vector<VhdxLogOverlay::Write> VhdxLogOverlay::writesOf(ByteView entry) {
    // Dereferenced without a check because this is only called on bytes whose header readEntry has
    // already parsed and validated.
    const auto header = *VhdxLogEntryHeader::parse(entry);
    const std::uint64_t sequence = header.sequenceNumber;
    const std::uint32_t sectors = header.entryLength / kSector;
    const std::uint32_t firstData = descriptorSectors(header.descriptorCount);
    std::uint32_t dataSector = firstData;
    std::vector<Write> writes;
    for (std::uint32_t i = 0; i < header.descriptorCount; ++i) {
        const ByteView descriptor = entry.sub(VhdxLogEntryHeader::kSize + i * kDescriptorSize, kDescriptorSize);
        const std::uint64_t fileOffset = descriptor.le64(16);
        // Each descriptor must carry the entry's own sequence number and a sector-aligned target
        // that fits a signed offset. Any mismatch discards the whole entry, not just that write.
        if (descriptor.le64(24) != sequence || fileOffset % kSector != 0 || fileOffset > INT64_MAX) return {};
        Write write;
        write.offset = static_cast<std::int64_t>(fileOffset);
        if (descriptor.matches(0, "zero")) {
            const std::uint64_t length = descriptor.le64(8);
            // A zeroed range must be whole sectors and must end without overflowing int64.
            if (length % kSector != 0 || length > static_cast<std::uint64_t>(INT64_MAX - write.offset)) return {};
            write.length = static_cast<std::int64_t>(length);
        } else if (descriptor.matches(0, "desc")) {
            // Data sectors are consumed in descriptor order. A data descriptor with no sector left
            // in the entry makes the entry invalid.
            if (dataSector >= sectors) return {};
            const ByteView data = entry.sub(std::size_t{dataSector++} * kSector, kSector);
            // The data sector frames the 64-bit sequence number: its high half sits right after
            // the signature and its low half in the sector's last 4 bytes.
            if (!data.matches(0, "data") || data.le32(4) != (sequence >> 32) || data.le32(4092) != (sequence & 0xFFFFFFFF))
                return {};
            write.length = kSector;
            write.data.resize(kSector);
            // Rebuilds the 4 KiB sector from three parts: the 8 leading bytes from the descriptor
            // at offset 8, the 4084 middle bytes from the data sector, and the 4 trailing bytes
            // from the descriptor at offset 4.
            std::memcpy(write.data.data(), descriptor.data() + 8, 8);
            std::memcpy(write.data.data() + 8, data.data() + 8, kSector - 12);
            std::memcpy(write.data.data() + kSector - 4, descriptor.data() + 4, 4);
        } else {
            return {};
        }
        writes.push_back(std::move(write));
    }
    return writes;
}

std::optional<std::vector<std::uint8_t>> VhdxLogOverlay::readEntry(std::uint32_t position, const Guid& logGuid) const {
    const std::vector<std::uint8_t> first = readRing(position, kSector);
    const auto header = VhdxLogEntryHeader::parse(ByteView(first.data(), first.size()));
    // Checks the first sector's header before reading further. The length must be whole sectors,
    // at least one and no larger than the ring; the tail must be sector-aligned and inside the
    // ring; and the descriptor sectors must fit. This bounds the second read.
    if (!header || header->logGuid != logGuid || header->sequenceNumber == 0 || header->entryLength < kSector ||
        header->entryLength % kSector != 0 || header->entryLength > logLength || header->tail % kSector != 0 ||
        header->tail >= logLength ||
        std::uint64_t{descriptorSectors(header->descriptorCount)} * kSector > header->entryLength)
        return std::nullopt;
    std::vector<std::uint8_t> bytes = readRing(position, header->entryLength);
    const ByteView entry(bytes.data(), bytes.size());
    // The CRC spans the whole entry, so it can only be checked after the full read.
    if (!vhdxChecksumMatches(entry, 4)) return std::nullopt;
    // An entry whose descriptors fail the checks in writesOf is dropped here, so replay never sees
    // a partly valid entry.
    if (header->descriptorCount > 0 && writesOf(entry).empty()) return std::nullopt;
    return bytes;
}

std::vector<VhdxLogOverlay::Entry> VhdxLogOverlay::activeSequence(const std::vector<Entry>& entries) const {
    // Maps each ring position to its index in `entries`.
    std::map<std::uint32_t, std::size_t> at;
    for (std::size_t i = 0; i < entries.size(); ++i) at[entries[i].position] = i;
    // The entry that continues entry i: the next one in the ring, numbered one higher.
    const auto next = [&](std::size_t i) -> std::optional<std::size_t> {
        const Entry& entry = entries[i];
        // The follower must start right after this entry, wrapping at the ring's end. The 64-bit
        // sum keeps position + length from overflowing before the modulo.
        const auto found = at.find(static_cast<std::uint32_t>((std::uint64_t{entry.position} + entry.header.entryLength) % logLength));
        if (found == at.end() || entries[found->second].header.sequenceNumber != entry.header.sequenceNumber + 1)
            return std::nullopt;
        return found->second;
    };
    std::vector<bool> continues(entries.size(), false);
    // Marks every entry that continues another, so that only chain starts are walked below.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const auto following = next(i)) continues[*following] = true;

    std::vector<Entry> best;
    for (std::size_t start = 0; start < entries.size(); ++start) {
        if (continues[start]) continue;
        std::vector<Entry> sequence{entries[start]};
        // Follows the chain. Each step raises the sequence number by exactly one, so the walk
        // cannot loop.
        for (auto i = next(start); i; i = next(*i)) sequence.push_back(entries[*i]);
        const VhdxLogEntryHeader& head = sequence.back().header;
        const auto tail = std::find_if(sequence.begin(), sequence.end(),
                                       [&head](const Entry& entry) { return entry.position == head.tail; });
        // If the newest entry's tail is not the position of an entry in its own chain, the chain
        // lacks entries it needs and is skipped.
        if (tail == sequence.end()) continue;
        // Among complete chains, the one whose newest sequence number is highest wins. It is
        // trimmed to start at its tail entry, so older entries before the tail are not replayed.
        if (best.empty() || head.sequenceNumber > best.back().header.sequenceNumber) best.assign(tail, sequence.end());
    }
    return best;
}

std::size_t VhdxLogOverlay::replay(std::uint64_t offset, std::uint32_t length, const Guid& logGuid) {
    // Clears earlier results first, so a rejected log leaves the overlay with no writes and reads
    // pass through to the file.
    writes.clear();
    replayedSize = 0;
    const auto size = static_cast<std::uint64_t>(file.size());
    // The log must hold at least one sector, stay within kMaxLogBytes and lie wholly inside the
    // file.
    if (length < kSector || length > kMaxLogBytes || offset > size || length > size - offset) return 0;
    logOffset = offset;
    // A trailing partial sector is left out of the ring.
    logLength = length - length % kSector;

    std::vector<Entry> entries;
    // Every sector boundary is tried as an entry start, because an entry may begin at any sector
    // of the ring.
    for (std::uint32_t position = 0; position < logLength; position += kSector) {
        const auto bytes = readEntry(position, logGuid);
        if (bytes) entries.push_back({position, *VhdxLogEntryHeader::parse(ByteView(bytes->data(), bytes->size()))});
    }
    const std::vector<Entry> sequence = activeSequence(entries);
    for (const Entry& entry : sequence) {
        // Re-reads each chosen entry rather than keeping the bytes of every entry found in the
        // scan.
        const auto bytes = readEntry(entry.position, logGuid);
        for (Write& write : writesOf(ByteView(bytes->data(), bytes->size()))) writes.push_back(std::move(write));
        // The replayed size is the largest lastFileOffset among the replayed entries, clamped to
        // int64.
        replayedSize = std::max(replayedSize, static_cast<std::int64_t>(std::min<std::uint64_t>(entry.header.lastFileOffset, INT64_MAX)));
    }
    // These bounds let fill skip the write list for reads that touch no write. With no writes,
    // lowest stays INT64_MAX and highest stays 0, so every read at a non-negative position skips
    // the list.
    lowest = INT64_MAX;
    highest = 0;
    for (const Write& write : writes) {
        lowest = std::min(lowest, write.offset);
        highest = std::max(highest, write.offset + write.length);
    }
    return sequence.size();
}

bool VhdxLogOverlay::fill(std::int64_t position, void* out, std::size_t count) const {
    auto* bytes = static_cast<std::uint8_t*>(out);
    const std::size_t got = file.readAt(position, bytes, count);
    // Bytes the file does not have start out as zeros.
    std::memset(bytes + got, 0, count - got);
    const std::int64_t end = position + static_cast<std::int64_t>(count);
    // A short read still counts as whole when it stays within the larger of the file's size and
    // the size the replayed log gives it, since those missing bytes legitimately read as zeros.
    const bool whole = got == count || (position >= 0 && end <= std::max(file.size(), replayedSize));
    if (position >= highest || end <= lowest) return whole;
    // Writes are applied in log order, so where two overlap, the later one wins.
    for (const Write& write : writes) {
        const std::int64_t from = std::max(position, write.offset);
        const std::int64_t to = std::min(end, write.offset + write.length);
        if (from >= to) continue;
        const auto length = static_cast<std::size_t>(to - from);
        // Only the overlap between the write and the requested range is filled, at matching
        // offsets on both sides.
        if (write.data.empty()) std::memset(bytes + (from - position), 0, length);
        else std::memcpy(bytes + (from - position), write.data.data() + (from - write.offset), length);
    }
    return whole;
}

}  // namespace quillon
