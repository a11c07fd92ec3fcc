// The NTFS engine: finds the MFT, decodes every record slot into an entry, links the
// entries into folders (orphans under "ORPHAN_ENTRY"), and writes files back out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "fs/RecoveryEngine.h"
#include "fs/ntfs/DataRun.h"
#include "fs/ntfs/NtfsDataStream.h"
#include "fs/ntfs/NtfsBootSector.h"
#include "fs/ntfs/NtfsEntry.h"
#include "fs/ntfs/NtfsFileName.h"
#include "fs/ntfs/NtfsIndexEntry.h"
#include "fs/ntfs/NtfsMftRecord.h"

namespace quillon {

class VolumeScan;

class ntfs : public RecoveryEngine {
public:
    static constexpr std::int64_t kScanChunk = 10 * 1024 * 1024;
    static constexpr std::int64_t kDefaultClusterSize = 4096;
    static constexpr char16_t kOrphanName[] = u"ORPHAN_ENTRY";

    explicit ntfs(EngineContext context);

    FsKind kind() const override { return FsKind::NTFS; }
    bool parse(RecoveryMode mode) override;
    std::optional<std::vector<RecordRef>> topLevel() const override;

    bool isValidRecord(RecordRef record) const override;
    bool isFolder(RecordRef record) const override;
    bool hasChildren(RecordRef record) const override;
    std::vector<RecordRef> children(RecordRef record) const override;
    bool isDeleted(RecordRef record) const override;
    std::u16string name(RecordRef record) const override;
    std::uint64_t sizeForSaving(RecordRef record) const override;
    // 2^32 - 1 clusters, the most a volume's cluster count can reach in practice.
    std::uint64_t largestFileBytes() const override {
        return ((std::uint64_t{1} << 32) - 1) * static_cast<std::uint64_t>(std::max<std::int64_t>(clusterSize, 512));
    }
    EntryFacts facts(RecordRef record) override;
    bool writeContent(RecordRef record, ByteSink& sink) override;
    bool entersFolder(RecordRef record) const override;
    bool writesFile(RecordRef record) const override;
    bool keepsRecycleBin() const override { return true; }
    void renameRecord(RecordRef record, const std::u16string& newName) override;

    // The stages, in the order parse runs them.
    bool readBootSector();
    void locateMft();
    void readMftRecords();
    void buildEntries();
    void scanForRecords();
    void placeOrphans();

    // The runs of a record's first non-resident attribute of `type` (and of any
    // further instances of it in the same record).
    std::vector<DataRun> readRunList(std::int64_t recordOffset, std::uint32_t type);

    // Advanced mode: the $MFT records found anywhere on the volume (at most about
    // `limit`: the search ends after the chunk in which the limit was reached), and
    // the parse along the runs of the one chosen.
    bool hasAdvancedMode() const override { return true; }
    AdvancedOffer findStructures(std::int64_t limit) override;
    void adoptOffer(const AdvancedOffer& offer) override;
    std::int64_t findMftEntries(std::int64_t limit);
    bool useFoundMftEntry(std::int64_t index);
    std::vector<NtfsEntry> foundMftEntries;

    std::vector<NtfsEntry> entries;
    std::vector<DataRun> mftRuns;
    NtfsBootSector boot;
    bool mftLocated = false;
    std::int64_t volumeSize = 0;
    std::int64_t mftPosition = 0;
    std::int64_t clusterSize = 0;
    std::int64_t recordSize = NtfsBootSector::kDefaultRecordSize;
    std::int64_t orphanIndex = -1;
    std::int64_t rootIndex = 5;
    RecoveryMode recoveryMode = RecoveryMode::Standard;

protected:
    bool readyToSave(RecordRef record) override;
    SavedContent saveContent(RecordRef record, ByteSink& sink) override;
    HostTimes hostTimes(RecordRef record) const override;
    std::string refusal(RecordRef record) override;

private:
    // The entry at an index the caller knows to be valid.
    NtfsEntry& entryAt(RecordRef index) { return entries[static_cast<std::size_t>(index)]; }
    const NtfsEntry& entryAt(RecordRef index) const { return entries[static_cast<std::size_t>(index)]; }

    // A stretch of a record slot on the volume (offset -1: nothing there, zeros).
    struct SlotPiece {
        std::int64_t offset = 0;
        std::int64_t length = 0;
    };

    // Reads the record at a volume offset and applies its fix-ups; false when it
    // cannot be positioned.
    bool readRecord(std::int64_t offset, std::vector<std::uint8_t>& record);
    // The same for an entry's slot, which may lie in pieces.
    bool readSlot(std::int64_t index, std::vector<std::uint8_t>& record);
    void readSlotBytes(std::int64_t index, std::vector<std::uint8_t>& record);
    void addSlot(const std::vector<SlotPiece>& pieces);
    void scanForFirstMftRecord();
    VolumeScan wholeChunkScan() const;
    bool parseAdvanced();
    void decodeRecords();
    void decodeRecord(std::int64_t index, std::span<std::uint8_t> slot);
    void decodeFileName(std::int64_t index, const NtfsAttribute& attribute);
    void nameEntry(NtfsEntry& entry, const NtfsFileName& fileName);
    void addLinkEntries();
    void addIndexSlackNames();
    std::vector<NtfsIndexEntry> indexSlackOf(std::int64_t folder);
    // The slot whose record holds an entry's content; -1 when none is known.
    std::int64_t contentSlot(RecordRef record) const;
    void mergeExtensionNames();
    void linkEntries();
    std::int64_t appendOrphanFolder();
    std::u16string_view nameOf(const NtfsEntry& entry) const;
    void setName(NtfsEntry& entry, std::u16string_view text);
    enum class StreamLookup { NotARecord, NoData, Found };
    StreamLookup dataStreamOf(std::int64_t index, NtfsDataStream& stream);
    std::vector<std::int64_t> extensionRecordsOf(const NtfsMftRecord& record);
    std::int64_t locateRecord(std::int64_t number) const;
    std::int64_t effectiveClusterSize() const;
    void placeByScanOrder();
    void sizeStreamsInExtensions();

    std::u16string namePool;
    // Record slots come first in `entries`; links, slack names and the orphan folder after.
    std::int64_t slotCount = 0;
    // While decoding: the names of records beyond their first, each a hard link.
    std::vector<std::pair<std::int64_t, NtfsFileName>> furtherNames;
    // While decoding: (base, extension) record pairs whose names are merged afterwards.
    std::vector<std::pair<std::int64_t, std::int64_t>> extensionRecords;
    // Slots whose bytes are not in one place (a record across two runs).
    std::unordered_map<std::int64_t, std::vector<SlotPiece>> splitSlots;
    // After a deep scan: the record number each record states of itself, to its entry.
    std::unordered_map<std::int64_t, std::int64_t> recordByNumber;
};

}  // namespace quillon
