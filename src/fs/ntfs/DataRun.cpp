// Data runs of a non-resident attribute: where each stretch of clusters lies.
#include "fs/ntfs/DataRun.h"

namespace quillon {

namespace {

// Little-endian, built from the highest byte down: bytes 34 12 with size 2 give 0x1234; size 0
// gives 0.
std::uint64_t unsignedField(ByteView bytes, std::size_t offset, unsigned size) {
    std::uint64_t value = 0;
    for (unsigned i = size; i-- > 0;) value = (value << 8) | bytes.u8(offset + i);
    return value;
}

std::int64_t signedField(ByteView bytes, std::size_t offset, unsigned size) {
    const std::uint64_t value = unsignedField(bytes, offset, size);
    if (size == 0 || size >= 8) return static_cast<std::int64_t>(value);
    // Sign-extends from the field's top bit: for size 1, 0xF0 becomes (0xF0 ^ 0x80) - 0x80 = -16.
    // Sizes 0 and 8 need no extension and return above.
    const std::uint64_t signBit = std::uint64_t{1} << (8 * size - 1);
    return static_cast<std::int64_t>((value ^ signBit) - signBit);
}

}  // namespace

std::vector<DataRun> decodeRunList(ByteView runList, std::uint64_t spanClusters) {
    std::vector<DataRun> runs;
    std::size_t position = 0;
    std::int64_t cluster = 0;
    std::uint64_t total = 0;
    while (runList.has(position, 1)) {
        const std::uint8_t header = runList.u8(position);
        const unsigned lengthSize = header & 0x0F;
        const unsigned offsetSize = header >> 4;
        // A zero length nibble is the terminator, including the 0x00 byte that closes a run list.
        if (lengthSize == 0) break;
        if (lengthSize > 8 || offsetSize > 8 || !runList.has(position + 1, lengthSize + offsetSize)) break;
        const std::uint64_t length = unsignedField(runList, position + 1, lengthSize);
        const std::int64_t offset = signedField(runList, position + 1 + lengthSize, offsetSize);
        position += 1 + lengthSize + offsetSize;
        // Wrapping arithmetic: a damaged offset gives a wrong cluster, never undefined behaviour.
        cluster = static_cast<std::int64_t>(static_cast<std::uint64_t>(cluster) + static_cast<std::uint64_t>(offset));
        total += length;
        // total < length catches a sum that wrapped. A skipped run has still moved `cluster`,
        // since each offset is relative to the one before.
        if (total < length || total > spanClusters) continue;  // beyond the attribute's span
        // With no offset field the run is sparse, and `cluster` was left unchanged because the
        // offset read as 0.
        runs.push_back({offsetSize == 0 ? 0 : cluster, length, offsetSize == 0});
    }
    return runs;
}

}  // namespace quillon
