// Look-ups in a FAT through a small cache of FAT pieces.
#include "fs/fat/FatTable.h"

#include <algorithm>

#include "base/ByteView.h"
#include "disk/readWriteInterface.h"

namespace quillon {

const std::vector<std::uint8_t>& FatTable::piece(std::int64_t index) {
    const auto found = pieces.find(index);
    if (found != pieces.end()) return found->second;
    if (pieces.size() >= kPiecesKept) {
        pieces.erase(order.front());
        order.pop_front();
    }
    const std::int64_t start = index * kPieceBytes;
    std::vector<std::uint8_t> bytesRead(static_cast<std::size_t>(std::min(kPieceBytes, bytes - start)), 0);
    if (reader->seek(offset + start, 0)) reader->read(bytesRead.data(), static_cast<std::uint32_t>(bytesRead.size()));
    order.push_back(index);
    return pieces.emplace(index, std::move(bytesRead)).first->second;
}

// A FAT12 entry may straddle two pieces, so its bytes are fetched one by one.
std::uint8_t FatTable::byteAt(std::int64_t position) {
    const auto& bytesHere = piece(position / kPieceBytes);
    return ByteView(bytesHere.data(), bytesHere.size()).u8(static_cast<std::size_t>(position % kPieceBytes));
}

std::uint32_t FatTable::next(std::uint32_t cluster) {
    if (!reader || cluster < 2 || cluster >= entryCount()) return kEnd;
    const std::int64_t position = static_cast<std::int64_t>(cluster) * entryBits / 8;
    if (entryBits == 12) {
        // An even cluster takes the low 12 bits of the two bytes, an odd one the high 12.
        const std::uint32_t pair = byteAt(position) | (std::uint32_t{byteAt(position + 1)} << 8);
        const std::uint32_t value = cluster % 2 == 0 ? pair & 0x0FFF : pair >> 4;
        return value >= 0x0FF7 || value == 1 ? kEnd : value;
    }
    const auto& bytesHere = piece(position / kPieceBytes);
    const ByteView view(bytesHere.data(), bytesHere.size());
    const std::size_t within = static_cast<std::size_t>(position % kPieceBytes);
    std::uint32_t value = 0;
    if (entryBits == 16) {
        value = view.le16(within);
        if (value >= 0xFFF7) return kEnd;
    } else if (kind == Kind::Fat32) {
        value = view.le32(within) & 0x0FFFFFFF;
        if (value >= 0x0FFFFFF7) return kEnd;
    } else {
        value = view.le32(within);
        if (value >= 0xFFFFFFF7) return kEnd;
    }
    return value == 1 ? kEnd : value;
}

}  // namespace quillon
