// Volume discovery: the partition tables (standard scan) and the sector scan for
// lost volumes (deep scan), each turning what it finds into VolumeInfo rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "volumes/VolumeInfo.h"

namespace quillon {

class readWriteInterface;
class WorkerHost;
class ByteView;

class Partition {
public:
    // Returned when a table sector or a chunk cannot be read.
    static constexpr int kReadFailed = 5;
    static constexpr int kEbrChainLimit = 50;
    static constexpr int kGptEntryLimit = 72;
    static constexpr std::int64_t kChunkBytes = 1 << 20;

    Partition(readWriteInterface& reader, WorkerHost& owner) : reader(reader), owner(owner) {}

    // MBR with its EBR chain, or GPT when gptFormat is set. 0, or kReadFailed.
    int standardScan(std::vector<VolumeInfo>& rows);
    // Every sector from scanStartSector to scanEndSector. 1, or kReadFailed.
    int deepScan(std::vector<VolumeInfo>& rows);

    // Called with each deep-scan row as it is found, so a list can show it at once.
    std::function<void(const VolumeInfo&)> rowFound;

    std::atomic<bool> stopRequested{false};
    bool gptFormat = false;
    bool skipVolumeSize = true;
    std::int64_t scanStartSector = 0;  // 0: from the start of the disk
    std::int64_t scanEndSector = 0;    // 0: up to the end of the disk

private:
    int scanMbr(std::vector<VolumeInfo>& rows);
    int scanGpt(const ByteView& firstSectors, std::vector<VolumeInfo>& rows);
    void addTableRow(std::uint8_t type, std::uint32_t sectorCount, std::int64_t start, bool logical,
                     std::vector<VolumeInfo>& rows);
    bool readSectors(std::int64_t sector, void* buffer, std::uint32_t bytes);
    bool exfatAt(std::int64_t sector);
    bool hfsPlusAt(std::int64_t sector);

    // Tests one sector of a deep-scan chunk; returns how many sectors to skip past it.
    std::int64_t testSector(const ByteView& sector, std::int64_t diskPosition, std::vector<VolumeInfo>& rows);
    void addDeepRow(VolumeInfo row, std::vector<VolumeInfo>& rows);

    readWriteInterface& reader;
    WorkerHost& owner;
    int ntfsCount = 0;
    int deepVolumeNumber = 0;
};

}  // namespace quillon
