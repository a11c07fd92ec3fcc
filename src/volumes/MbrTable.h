// The four partition entries of an MBR or extended boot record (little-endian).
#pragma once

#include <array>
#include <cstdint>

#include "base/ByteView.h"

namespace quillon {

struct MbrEntry {
    std::uint8_t bootIndicator = 0;  // +0: 0x80 or 0 in a real table
    std::uint8_t type = 0;           // +4
    std::uint32_t firstSector = 0;   // +8, relative to the table's base
    std::uint32_t sectorCount = 0;   // +12

    bool isEmpty() const { return type == 0; }
    bool isExtended() const { return type == 0x05 || type == 0x0F; }
    // The one entry of a GPT disk's MBR, covering the disk so older tools leave it alone.
    bool isProtective() const { return type == 0xEE; }
};

struct MbrTable {
    static constexpr std::size_t kEntriesOffset = 446;
    static constexpr std::size_t kEntrySize = 16;

    std::array<MbrEntry, 4> entries{};

    // The 0x55AA signature is not required: damaged tables are still worth reading.
    static MbrTable parse(ByteView sector) {
        MbrTable table;
        for (std::size_t i = 0; i < table.entries.size(); ++i) {
            const ByteView entry = sector.sub(kEntriesOffset + i * kEntrySize, kEntrySize);
            table.entries[i].bootIndicator = entry.u8(0);
            table.entries[i].type = entry.u8(4);
            table.entries[i].firstSector = entry.le32(8);
            table.entries[i].sectorCount = entry.le32(12);
        }
        return table;
    }
};

}  // namespace quillon
