// The FAT-table and cluster-heap searches of the advanced-input screen.
#include "fs/fat/FatSearch.h"

#include <cstdio>
#include <string>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "disk/VolumeScan.h"

namespace quillon {

namespace {

// 10 MiB per chunk; progress runs from 0 to 1000.
constexpr std::int64_t kChunk = 10 * 1024 * 1024;
constexpr std::int64_t kProgressEnd = 1000;

}  // namespace

bool beginsFatTable(ByteView sector, FatTableSignature signature) {
    switch (signature) {
        case FatTableSignature::Fat12:
            return (sector.u8(0) == 0xF0 || sector.u8(0) >= 0xF8) && sector.u8(1) == 0xFF && sector.u8(2) == 0xFF;
        case FatTableSignature::Fat16:
            // Masking entry 1 with 0x3FFF ignores its two top bits, so 0x7FFF passes as well as
            // 0xFFFF.
            return sector.le16(0) == 0xFFF8 && (sector.le16(2) & 0x3FFF) == 0x3FFF;
        case FatTableSignature::Fat32:
            // The mask drops entry 1's top six bits, the four reserved bits and the two flag bits.
            return sector.le32(0) == 0x0FFFFFF8 && (sector.le32(4) & 0x03FFFFFF) == 0x03FFFFFF;
        case FatTableSignature::ExFat:
            return sector.le32(0) == 0xFFFFFFF8 && sector.le32(4) == 0xFFFFFFFF;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

bool beginsClusterHeap(ByteView sector) { return sector.le32(0) == 0xFFFFFFFF && sector.le32(4) == 0xFFFFFFFF; }

std::vector<std::int64_t> findFatTablePositions(readWriteInterface& reader, WorkerControl& control, WorkerHost& host,
                                                std::int64_t volumeBytes, std::int64_t limit, FatTableSearch search) {
    std::vector<std::int64_t> positions;
    host.progressRange(0, kProgressEnd);
    VolumeScan(reader, volumeBytes, kChunk).run([&](const ScanChunk& chunk) {
        // Offset over volume size times 1000: 5 GiB into a 10 GiB volume reports 500.
        host.progressPosition(static_cast<std::int64_t>(static_cast<double>(chunk.offset) / volumeBytes * kProgressEnd));
        if (search.positionStatus) {
            char text[128];
            std::snprintf(text, sizeof text, "Parsing Disk Currently at position %f of the disk of size %f",
                          static_cast<double>(chunk.offset), static_cast<double>(volumeBytes));
            host.status(text);
        }
        // Steps one sector at a time across the examined bytes, so every position found is
        // sector-aligned from the chunk's start.
        for (std::size_t sector = 0; sector < chunk.examined; sector += kSectorSize) {
            // Every signature begins with a media byte of 0xF0 or more: one look rules most sectors out.
            if (chunk.bytes.u8(sector) < 0xF0 || !beginsFatTable(chunk.bytes.sub(sector, 8), search.signature))
                continue;
            positions.push_back(chunk.offset + static_cast<std::int64_t>(sector));
            host.status("found fat entry  " + std::to_string(positions.size()) + " ");
            // Ends the scan as soon as `limit` positions are kept; a limit of 0 or less still
            // keeps the first one found.
            if (static_cast<std::int64_t>(positions.size()) >= limit) return false;
        }
        // The stop is checked once per chunk, after its sectors; only a search with clearsStop
        // answers it.
        if (control.checkpoint()) {
            if (search.clearsStop) control.answerStop();
            return false;
        }
        return true;
    });
    // The bar is set to its end even when a limit or stop ended the scan early.
    host.progressPosition(kProgressEnd);
    return positions;
}

std::vector<std::int64_t> findHeapPositions(readWriteInterface& reader, WorkerControl& control,
                                            std::int64_t volumeBytes, std::int64_t limit) {
    std::vector<std::int64_t> positions;
    VolumeScan(reader, volumeBytes, kChunk).run([&](const ScanChunk& chunk) {
        for (std::size_t sector = 0; sector < chunk.examined; sector += kSectorSize) {
            if (chunk.bytes.u8(sector) != 0xFF || !beginsClusterHeap(chunk.bytes.sub(sector, 8))) continue;
            positions.push_back(chunk.offset + static_cast<std::int64_t>(sector));
            // Uses ">", so this search stops only once limit + 1 positions are kept.
            if (static_cast<std::int64_t>(positions.size()) > limit) return false;
        }
        // No progress or status here, and a stop ends the scan without being answered.
        return !control.checkpoint();
    });
    return positions;
}

}  // namespace quillon
