// Volume discovery: the partition tables (standard scan) and the sector scan for
// lost volumes (deep scan), each turning what it finds into VolumeInfo rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/WorkerControl.h"

#include "volumes/VolumeInfo.h"
#include "volumes/VolumeProbe.h"

namespace quillon {

class readWriteInterface;
class WorkerHost;
class ByteView;
struct MbrEntry;
struct GptEntry;

class Partition {
public:
    // Returned when a table sector or a chunk cannot be read.
    static constexpr int kReadFailed = 5;
    static constexpr int kEbrChainLimit = 50;
    static constexpr int kGptEntryLimit = 72;
    static constexpr std::int64_t kChunkBytes = 1 << 20;
    // How far a table entry may run past the disk's end and still be listed: one
    // cylinder of 255 heads by 63 sectors, the coarsest rounding partitioners used.
    static constexpr std::int64_t kEndRounding = 255 * 63;

    Partition(readWriteInterface& reader, WorkerHost& owner) : reader(reader), owner(owner) {}

    // The GPT when gptFormat is set, or when the disk has one and mbrFormat is not set;
    // else the one volume that fills a disk without a table, or the MBR with its EBR
    // chain. 0, or kReadFailed.
    int standardScan(std::vector<VolumeInfo>& rows);
    // Every sector from scanStartSector to scanEndSector. 1, or kReadFailed.
    int deepScan(std::vector<VolumeInfo>& rows);

    // Called with each deep-scan row as it is found, so a list can show it at once.
    std::function<void(const VolumeInfo&)> rowFound;

    // Stop ends a scan; the deep scan starts it afresh.
    WorkerControl control;
    bool gptFormat = false;  // read the GPT, whatever sector 0 holds
    bool mbrFormat = false;  // read the MBR, even where it only protects a GPT
    bool skipVolumeSize = true;
    std::int64_t scanStartSector = 0;  // 0: from the start of the disk
    std::int64_t scanEndSector = 0;    // 0: up to the end of the disk

    // After a standard scan: the table entries left out because they reach beyond
    // the disk's end, and the status line that says so (empty when there are none).
    int entriesBeyondDisk = 0;
    std::string beyondDiskText() const;

private:
    int scanMbr(std::vector<VolumeInfo>& rows);
    int scanGpt(const ByteView& firstSectors, std::vector<VolumeInfo>& rows);
    bool listWholeDiskVolume(const ByteView& firstSectors, std::vector<VolumeInfo>& rows);
    void addTableRow(const MbrEntry& entry, std::int64_t start, bool logical, std::vector<VolumeInfo>& rows);
    void addGptRow(const GptEntry& entry, const ProbedVolume& found, std::vector<VolumeInfo>& rows);
    void addLogicalVolumesOf(std::vector<VolumeInfo>& rows);
    bool beyondDisk(std::int64_t start, std::int64_t sectors);
    bool readSectors(std::int64_t sector, void* buffer, std::uint32_t bytes);
    // Reads a volume's first sectors for the probes; false when its first sector cannot be read.
    bool readVolumeStart(std::int64_t sector, std::vector<std::uint8_t>& buffer);
    ProbedVolume probeAt(std::int64_t sector);

    // Tests one sector of a deep-scan chunk; returns how many sectors to skip past it.
    std::int64_t testSector(const ByteView& sector, std::int64_t diskPosition, std::vector<VolumeInfo>& rows);
    void addDeepRow(VolumeInfo row, std::vector<VolumeInfo>& rows);

    readWriteInterface& reader;
    WorkerHost& owner;
    int ntfsCount = 0;
    int deepVolumeNumber = 0;
};

// True when the disk's MBR holds a protective entry and sector 1 a GPT header: the
// standard scan reads such a disk's GPT by itself.
bool hasGptLayout(readWriteInterface& reader);

}  // namespace quillon
