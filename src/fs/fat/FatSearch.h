// The searches of the advanced-input screen on a FAT-family volume: sectors that begin
// a FAT (by the first two entries every formatter writes) and, on exFAT, sectors that
// may begin the cluster heap.
#pragma once

#include <cstdint>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

class readWriteInterface;
class WorkerControl;
class WorkerHost;

enum class FatTableSignature { Fat12, Fat16, Fat32, ExFat };

// FAT12: the media byte (0xF0 on floppies, 0xF8 and up on disks), then 0xFF 0xFF.
// FAT16: entries 0xFFF8, 0xFFFF. FAT32: 0x0FFFFFF8 then an end mark. exFAT:
// 0xFFFFFFF8, 0xFFFFFFFF. The bits FAT16 and FAT32 keep for the clean-shutdown and
// error flags, and FAT32's four reserved bits, may read either way in entry 1.
bool beginsFatTable(ByteView sector, FatTableSignature signature);
// Both first 32-bit values 0xFFFFFFFF: a full allocation bitmap, which exFAT puts at
// the start of the heap.
bool beginsClusterHeap(ByteView sector);

struct FatTableSearch {
    FatTableSignature signature = FatTableSignature::Fat32;
    bool positionStatus = false;  // FAT32 shows where it is reading
    bool clearsStop = false;      // FAT16 takes a stop as answered
};

// Volume byte positions of sectors that begin a FAT, in volume order, until `limit`
// are found, the volume ends or the user stops.
std::vector<std::int64_t> findFatTablePositions(readWriteInterface& reader, WorkerControl& control, WorkerHost& host,
                                                std::int64_t volumeBytes, std::int64_t limit, FatTableSearch search);

// Volume byte positions of sectors that may begin the heap, until more than `limit`
// are found, the volume ends or the user stops.
std::vector<std::int64_t> findHeapPositions(readWriteInterface& reader, WorkerControl& control,
                                            std::int64_t volumeBytes, std::int64_t limit);

}  // namespace quillon
