// Look-ups in a FAT (12-, 16- or 32-bit entries) through a small cache of FAT pieces.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace quillon {

class readWriteInterface;

class FatTable {
public:
    // End of a chain, or an entry that cannot be looked up.
    static constexpr std::uint32_t kEnd = 0xFFFFFFFF;

    // FAT12: 12-bit entries, two packed in three bytes. FAT16: 16-bit entries. FAT32:
    // 32-bit entries of which 28 bits count. exFAT: 32-bit entries, all of them.
    enum class Kind { Fat12, Fat16, Fat32, ExFat };

    FatTable() = default;
    FatTable(readWriteInterface& reader, std::int64_t offset, std::int64_t bytes, Kind kind)
        : reader(&reader), offset(offset), bytes(bytes), entryBits(bitsOf(kind)), kind(kind) {}

    static unsigned bitsOf(Kind kind) { return kind == Kind::Fat12 ? 12 : kind == Kind::Fat16 ? 16 : 32; }
    // The bytes a table of `entries` entries takes.
    static std::int64_t bytesFor(std::int64_t entries, Kind kind) { return (entries * bitsOf(kind) + 7) / 8; }

    // The next cluster after `cluster`: 0 when free, kEnd at the end of a chain (and
    // for a bad cluster, the value 1, or an entry beyond the table).
    std::uint32_t next(std::uint32_t cluster);
    // Entries the table holds.
    std::uint64_t entryCount() const { return entryBits ? static_cast<std::uint64_t>(bytes) * 8 / entryBits : 0; }

private:
    static constexpr std::int64_t kPieceBytes = 64 * 1024;
    static constexpr std::size_t kPiecesKept = 256;

    const std::vector<std::uint8_t>& piece(std::int64_t index);
    std::uint8_t byteAt(std::int64_t position);

    readWriteInterface* reader = nullptr;
    std::int64_t offset = 0;
    std::int64_t bytes = 0;
    unsigned entryBits = 0;
    Kind kind = Kind::Fat32;
    std::unordered_map<std::int64_t, std::vector<std::uint8_t>> pieces;
    std::deque<std::int64_t> order;
};

}  // namespace quillon
