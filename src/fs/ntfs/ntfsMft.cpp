// Finding the MFT: from the boot sector, by the first record that names itself, or (deep
// mode) by every record header on the volume; and laying out its record slots.
#include <algorithm>
#include <array>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/VolumeScan.h"
#include "disk/readWriteInterface.h"
#include "fs/ntfs/ntfs.h"

namespace quillon {

namespace {

bool multiplyFits(std::int64_t a, std::int64_t b, std::int64_t& out) {
    return a >= 0 && b >= 0 && !__builtin_mul_overflow(a, b, &out);
}

}  // namespace

bool ntfs::readBootSector() {
    std::array<std::uint8_t, kSectorSize> sector{};
    context.reader.seek(0, 0);
    context.reader.read(sector.data(), sector.size());
    boot = NtfsBootSector::parse(ByteView(sector.data(), sector.size()));
    if (boot.hasNtfsName)
        volumeSize = static_cast<std::int64_t>(std::min<std::uint64_t>(boot.totalSectors, kMaxSectors)) * kSectorSize;
    else
        volumeSize = listedVolumeBytes();
    return volumeSize > 0;
}

void ntfs::locateMft() {
    clusterSize = boot.clusterSize();
    if (!boot.hasNtfsName) {
        scanForFirstMftRecord();
        return;
    }
    recordSize = boot.recordSize();
    mftLocated = true;
    if (!multiplyFits(static_cast<std::int64_t>(std::min<std::uint64_t>(boot.mftCluster, INT64_MAX)), clusterSize,
                      mftPosition) ||
        !context.reader.seek(mftPosition, 0))
        return;
    context.host.status("boot sector is fine.Getting run of mft entry...");
    mftRuns = readRunList(mftPosition, ntfsType::kData);
    context.host.status("Got run...");
}

// Without a usable boot sector the MFT is found by its first record that names itself
// ($MFT, or $MFTMirr whose runs describe the same table).
void ntfs::scanForFirstMftRecord() {
    context.host.status("boot sector corrupt.Scanning for first mft entry...");
    clusterSize = kDefaultClusterSize;
    recordSize = NtfsBootSector::kDefaultRecordSize;
    mftLocated = false;
    mftPosition = 0;
    context.host.progressRange(0, volumeSize / kScanChunk);
    if (volumeSize <= 0) return;
    std::vector<std::uint8_t> record;
    wholeChunkScan().run([&](const ScanChunk& chunk) {
        if (context.control.checkpoint()) return false;
        if (chunk.index % 100 == 0) context.host.progressPosition(chunk.index);
        // Records that run past the chunk's end are not looked at.
        for (std::size_t step = 0; step + recordSize <= chunk.examined;) {
            const ByteView slot = chunk.bytes.sub(step, static_cast<std::size_t>(recordSize));
            if (!slot.matches(0, "FILE")) {
                step += kSectorSize;
                continue;
            }
            record.assign(slot.data(), slot.data() + slot.size());
            applyFixups(record);
            const std::u16string name = NtfsMftRecord::parse(ByteView(record.data(), record.size())).fileName();
            if (name.rfind(u"$MF", 0) == 0) {
                context.host.status("found mft entry.getting its run ...");
                mftRuns = readRunList(chunk.offset + static_cast<std::int64_t>(step), ntfsType::kData);
                context.host.status("got run ...");
                if (!mftRuns.empty()) {
                    mftLocated = true;
                    return false;
                }
            }
            step += 2 * kSectorSize;
        }
        return true;
    });
}

// The volume in whole chunks of kScanChunk: the last one reads on past the volume's
// end (a record there is still found), and a failed read keeps what it gave.
VolumeScan ntfs::wholeChunkScan() const {
    const std::int64_t chunks = (volumeSize + kScanChunk - 1) / kScanChunk;
    return VolumeScan(context.reader, chunks * kScanChunk, kScanChunk,
                      ScanRules{.lookAhead = static_cast<std::size_t>(recordSize), .keepsFailedReads = true});
}

// Deep mode: no MFT is trusted. Every 512-byte step of the volume that looks like a
// record header is decoded; the records that carry a name become entries, placed
// later by scan order.
void ntfs::scanForRecords() {
    const std::int64_t stated = boot.clusterSize();
    const bool plausible = stated >= 512 && stated <= (2 << 20) && (stated & (stated - 1)) == 0;
    // A blank boot sector states no cluster size; 4096 is what the other paths assume.
    clusterSize = plausible ? stated : kDefaultClusterSize;
    recordSize = boot.hasNtfsName ? boot.recordSize() : NtfsBootSector::kDefaultRecordSize;
    mftLocated = false;
    mftPosition = 0;
    entries.clear();
    recordByNumber.clear();
    const std::int64_t chunks = volumeSize / kScanChunk;
    context.host.progressRange(0, chunks);
    std::vector<std::uint8_t> record;
    wholeChunkScan().run([&](const ScanChunk& chunk) {
        if (context.control.checkpoint()) return false;
        context.host.progressPosition(chunk.index);
        for (std::size_t step = 0; step + kSectorSize <= chunk.examined;) {
            if (!NtfsMftRecord::looksLikeHeader(chunk.bytes.sub(step, kSectorSize))) {
                step += kSectorSize;
                continue;
            }
            const std::int64_t recordOffset = chunk.offset + static_cast<std::int64_t>(step);
            // A record that runs past the last chunk is read from the volume.
            if (chunk.bytes.has(step, static_cast<std::size_t>(recordSize))) {
                const ByteView slot = chunk.bytes.sub(step, static_cast<std::size_t>(recordSize));
                record.assign(slot.data(), slot.data() + slot.size());
            } else {
                record.assign(static_cast<std::size_t>(recordSize), 0);
                if (context.reader.seek(recordOffset, 0))
                    context.reader.read(record.data(), static_cast<std::uint32_t>(record.size()));
            }
            NtfsEntry entry;
            entry.recordOffset = recordOffset;
            entry.selfIndex = static_cast<std::int64_t>(entries.size());
            entries.push_back(entry);
            decodeRecord(entry.selfIndex, record);
            if (entries.back().hasName) {
                entries.back().orphan = true;
                recordByNumber.emplace(ByteView(record.data(), record.size()).le32(0x2C), entry.selfIndex);
                context.host.status("MFT ENTRY " + std::to_string(entries.size()) + " Found.Parsing it ..");
            } else {
                entries.pop_back();
            }
            step += static_cast<std::size_t>(recordSize);
        }
        return true;
    });
    context.host.progressPosition(chunks);
    sizeStreamsInExtensions();
}

bool ntfs::readRecord(std::int64_t offset, std::vector<std::uint8_t>& record) {
    record.assign(static_cast<std::size_t>(recordSize), 0);
    if (offset < 0 || !context.reader.seek(offset, 0)) return false;
    context.reader.read(record.data(), static_cast<std::uint32_t>(record.size()));
    applyFixups(record);
    return true;
}

std::vector<DataRun> ntfs::readRunList(std::int64_t recordOffset, std::uint32_t type) {
    std::vector<std::uint8_t> bytes;
    if (!readRecord(recordOffset, bytes)) return {};
    const NtfsMftRecord record = NtfsMftRecord::parse(ByteView(bytes.data(), bytes.size()));
    std::vector<DataRun> runs;
    for (const NtfsAttribute& attribute : record.attributes) {
        if (attribute.type != type || !attribute.nonResident) continue;
        const auto more = decodeRunList(attribute.runList, attribute.spanClusters());
        runs.insert(runs.end(), more.begin(), more.end());
    }
    return runs;
}

// Every record slot along the MFT's runs becomes an entry, used, free or blank, so
// that an entry's index is its record number. Nothing is read here. The runs are one
// byte stream: with clusters smaller than a record, a run of odd length ends inside a
// record whose rest lies at the start of the next run.
void ntfs::readMftRecords() {
    if (!mftLocated || context.control.checkpoint()) return;
    if (clusterSize <= 0) clusterSize = kDefaultClusterSize;
    entries.clear();
    splitSlots.clear();
    // No volume holds more records than fit in it: damaged runs cannot make us allocate more.
    const std::int64_t slotLimit = std::max<std::int64_t>(volumeSize, recordSize) / recordSize + 1;
    std::vector<SlotPiece> partial;
    std::int64_t partialBytes = 0;
    for (const DataRun& run : mftRuns) {
        context.host.status("parsing " + std::to_string(run.startCluster) + " cluster of MFT run.");
        if (context.control.checkpoint()) return;
        std::int64_t runBytes = 0;
        if (!multiplyFits(static_cast<std::int64_t>(std::min<std::uint64_t>(run.clusterCount, INT64_MAX)), clusterSize,
                          runBytes))
            runBytes = INT64_MAX;
        std::int64_t start = -1;
        if (!run.sparse && !multiplyFits(run.startCluster, clusterSize, start)) start = -1;
        auto at = [start](std::int64_t position) { return start < 0 ? std::int64_t{-1} : start + position; };

        std::int64_t position = 0;
        if (partialBytes > 0) {
            const std::int64_t take = std::min(recordSize - partialBytes, runBytes);
            partial.push_back({at(0), take});
            partialBytes += take;
            position = take;
            if (partialBytes == recordSize) {
                addSlot(partial);
                partial.clear();
                partialBytes = 0;
            }
        }
        const std::int64_t whole = std::min((runBytes - position) / recordSize,
                                            slotLimit - static_cast<std::int64_t>(entries.size()));
        for (std::int64_t k = 0; k < whole; ++k) addSlot({{at(position + k * recordSize), recordSize}});
        position += whole * recordSize;
        if (static_cast<std::int64_t>(entries.size()) >= slotLimit) return;
        if (position < runBytes) {
            partial.push_back({at(position), runBytes - position});
            partialBytes += runBytes - position;
        }
    }
    // A record cut off by the last run is read on from where it stands on the volume.
    if (partialBytes > 0) {
        partial.back().length += recordSize - partialBytes;
        addSlot(partial);
    }
}

void ntfs::addSlot(const std::vector<SlotPiece>& pieces) {
    NtfsEntry entry;
    entry.recordOffset = pieces.front().offset;
    entry.selfIndex = static_cast<std::int64_t>(entries.size());
    if (pieces.size() > 1) splitSlots[entry.selfIndex] = pieces;
    entries.push_back(entry);
}

bool ntfs::readSlot(std::int64_t index, std::vector<std::uint8_t>& record) {
    if (!splitSlots.count(index)) return readRecord(entryAt(index).recordOffset, record);
    readSlotBytes(index, record);
    applyFixups(record);
    return true;
}

void ntfs::readSlotBytes(std::int64_t index, std::vector<std::uint8_t>& record) {
    const auto split = splitSlots.find(index);
    record.assign(static_cast<std::size_t>(recordSize), 0);
    std::size_t done = 0;
    for (const SlotPiece& piece : split->second) {
        const auto length = static_cast<std::size_t>(std::min<std::int64_t>(piece.length, recordSize - done));
        if (piece.offset >= 0 && context.reader.seek(piece.offset, 0))
            context.reader.read(record.data() + done, static_cast<std::uint32_t>(length));
        done += length;
    }
}

}  // namespace quillon
