// The NTFS engine: the parse's stages in order (finding the MFT in ntfsMft.cpp, decoding
// its records in ntfsRecords.cpp, linking them in ntfsLinks.cpp), the entries' questions,
// and writing files back out.
#include "fs/ntfs/ntfs.h"

#include <algorithm>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/VolumeScan.h"
#include "disk/readWriteInterface.h"
#include "fs/AttributeText.h"
#include "base/NameCodec.h"
#include "fs/ntfs/NtfsDataStream.h"

#include <deque>

namespace quillon {

ntfs::ntfs(EngineContext context) : RecoveryEngine(std::move(context)) {}

// Advanced mode leaves at once for parseAdvanced, which attaches the volume and reads the boot
// sector itself. Standard mode finds the MFT along its runs, and Deep mode scans for loose
// records. Both then decode the records and build the entries. recoveryMode is set before those
// stages because locateRecord reads it later to tell a slot index from a self-stated record
// number.
bool ntfs::parse(RecoveryMode mode) {
    if (mode == RecoveryMode::Advanced) return parseAdvanced();
    attachVolume();
    insertVolumeItem();
    readBootSector();
    recoveryMode = mode;
    if (mode == RecoveryMode::Standard) {
        context.host.status(" ParsingBasedOnMFT is going on....");
        locateMft();
    } else if (mode == RecoveryMode::Deep) {
        context.host.status(" scanning for mft entries in deep mode ....");
        scanForRecords();
    }
    readMftRecords();
    buildEntries();
    return true;
}

// Names are slices of the shared namePool. The view points into that string, so it must not be
// held across a setName call, whose append may reallocate the pool.
std::u16string_view ntfs::nameOf(const NtfsEntry& entry) const {
    if (!entry.hasName) return {};
    return std::u16string_view(namePool).substr(entry.nameStart, entry.nameLength);
}

// Renaming only appends: the old text stays in the pool, unreferenced. The start offset is taken
// before the append, so it marks where the new text begins.
void ntfs::setName(NtfsEntry& entry, std::u16string_view text) {
    entry.nameStart = static_cast<std::uint32_t>(namePool.size());
    entry.nameLength = static_cast<std::uint16_t>(text.size());
    entry.hasName = true;
    namePool.append(text);
}

// Valid references cover every entry: record slots first, then links, index-slack names and the
// orphan folder appended after them.
bool ntfs::isValidRecord(RecordRef record) const {
    return record >= 0 && record < static_cast<RecordRef>(entries.size());
}

bool ntfs::isFolder(RecordRef record) const {
    return isValidRecord(record) && entryAt(record).isDirectory();
}

bool ntfs::hasChildren(RecordRef record) const {
    return isValidRecord(record) && entryAt(record).firstChild != kNoRecord;
}

std::vector<RecordRef> ntfs::children(RecordRef record) const {
    if (!isValidRecord(record)) return {};
    // The lookup yields null for a reference outside the table, so a broken sibling chain hands
    // childList nothing to dereference.
    return childList(entryAt(record).firstChild, entries.size(),
                     [this](RecordRef ref) { return isValidRecord(ref) ? &entryAt(ref) : nullptr; });
}

bool ntfs::isDeleted(RecordRef record) const {
    return isValidRecord(record) && !entryAt(record).inUse();
}

std::u16string ntfs::name(RecordRef record) const {
    if (!isValidRecord(record)) return {};
    return std::u16string(nameOf(entryAt(record)));
}

std::uint64_t ntfs::sizeForSaving(RecordRef record) const {
    return isValidRecord(record) ? entryAt(record).size : 0;
}

// Reports contentSize, while sizeForSaving reports size. Times are filled in only when the entry
// carries them, each converted from FILETIME.
EntryFacts ntfs::facts(RecordRef record) {
    EntryFacts out;
    if (!isValidRecord(record)) return out;
    const NtfsEntry& entry = entryAt(record);
    out.size = entry.contentSize;
    if (entry.hasTimes) {
        out.created = Timestamp{fromFileTime(entry.created)};
        out.accessed = Timestamp{fromFileTime(entry.accessed)};
        out.modified = Timestamp{fromFileTime(entry.modified)};
    }
    out.attributes = ntfsAttributeText(entry.fileAttributes);
    return out;
}

bool ntfs::entersFolder(RecordRef record) const { return name(record) != u"."; }

bool ntfs::writesFile(RecordRef record) const { return name(record) != u"$BadClus"; }

// No bounds check here: entryAt trusts the caller to pass a valid record.
bool ntfs::readyToSave(RecordRef record) { return entryAt(record).hasName; }

// A slot that holds no record is not saved; a folder with a data stream is named, not
// written.
ntfs::SavedContent ntfs::saveContent(RecordRef index, ByteSink& sink) {
    NtfsDataStream stream;
    // For an index-slack name whose record was lost, contentSlot gives -1. That case falls through
    // to NotARecord without any read.
    const std::int64_t slot = contentSlot(index);
    const StreamLookup found = slot < 0 ? StreamLookup::NotARecord : dataStreamOf(slot, stream);
    if (found == StreamLookup::NotARecord) {
        context.host.message("Not a valid entry...");
        return SavedContent::NotSaved;
    }
    // A record with no unnamed $DATA counts as written: the file is left empty.
    if (found == StreamLookup::NoData) return SavedContent::Written;
    const NtfsEntry& entry = entryAt(index);
    if (entry.isDirectory()) {
        context.host.message("This is  " + utf16ToUtf8(nameOf(entry)) + " directory .Please specify file names ");
        return SavedContent::Written;
    }
    return NtfsStreamWriter(context.reader, effectiveClusterSize()).write(stream, sink) ? SavedContent::Written
                                                                                         : SavedContent::Unreadable;
}

ntfs::HostTimes ntfs::hostTimes(RecordRef record) const {
    const NtfsEntry& entry = entryAt(record);
    if (!entry.hasTimes) return {};
    // Only the access and modification times are handed to the host; an entry without times gets
    // the default.
    return {fromFileTime(entry.accessed), fromFileTime(entry.modified)};
}

bool ntfs::writeContent(RecordRef index, ByteSink& sink) {
    NtfsDataStream stream;
    // An index-slack name whose record no longer belongs to it is refused here, before anything is
    // read.
    if (!isValidRecord(index) || !refusal(index).empty()) return false;
    const StreamLookup found = dataStreamOf(contentSlot(index), stream);
    if (found == StreamLookup::NotARecord) return false;
    // An empty stream succeeds with nothing written.
    return found == StreamLookup::NoData || NtfsStreamWriter(context.reader, effectiveClusterSize()).write(stream, sink);
}

// A slot entry is its own slot. A link or slack entry reads the slot kept in recordNumber. For
// example, a slack name appended at index 12000 whose record locateRecord put at slot 37 reads
// slot 37.
std::int64_t ntfs::contentSlot(RecordRef record) const {
    const NtfsEntry& entry = entryAt(record);
    switch (entry.origin) {
        case NtfsEntry::Origin::Link:
        case NtfsEntry::Origin::IndexSlack: return entry.recordNumber;
        case NtfsEntry::Origin::Slot: break;
    }
    return record;
}

// A cluster size of zero or below, such as one from an unreadable boot sector, falls back to 4096.
std::int64_t ntfs::effectiveClusterSize() const { return clusterSize > 0 ? clusterSize : kDefaultClusterSize; }

// The unnamed $DATA stream of an entry: from its record, and from the extension
// records its attribute list names, its extents put in VCN order.
ntfs::StreamLookup ntfs::dataStreamOf(std::int64_t index, NtfsDataStream& stream) {
    // Attribute values and run lists are views into these buffers, so each buffer must outlive the
    // parsed records. A deque keeps earlier elements in place as more are appended.
    std::deque<std::vector<std::uint8_t>> buffers(1);
    if (!readSlot(index, buffers.front())) return StreamLookup::NotARecord;
    std::vector<NtfsMftRecord> records{NtfsMftRecord::parse(ByteView(buffers.front().data(), buffers.front().size()))};
    if (!records.front().isFile()) return StreamLookup::NotARecord;
    // An extension that cannot be located, or that is the base slot itself, is skipped, so the
    // base's extents are not counted twice. A failed read is caught by the isFile check below.
    for (const std::int64_t number : extensionRecordsOf(records.front())) {
        const std::int64_t slot = locateRecord(number);
        if (slot < 0 || slot == index) continue;
        buffers.emplace_back();
        readSlot(slot, buffers.back());
        NtfsMftRecord extension = NtfsMftRecord::parse(ByteView(buffers.back().data(), buffers.back().size()));
        if (extension.isFile()) records.push_back(std::move(extension));
    }

    // The records vector is complete before this point, so pointers to its attributes stay valid.
    std::vector<const NtfsAttribute*> extents;
    for (const NtfsMftRecord& record : records)
        for (const NtfsAttribute& attribute : record.attributes)
            if (attribute.type == ntfsType::kData && !attribute.named()) extents.push_back(&attribute);
    if (extents.empty()) return StreamLookup::NoData;
    // Any resident unnamed $DATA wins over non-resident extents. The stream's size is then the
    // resident value's length.
    const auto resident = std::find_if(extents.begin(), extents.end(), [](const NtfsAttribute* a) { return !a->nonResident; });
    if (resident != extents.end()) {
        stream.resident = true;
        stream.residentBytes.assign((*resident)->value.data(), (*resident)->value.data() + (*resident)->value.size());
        stream.realSize = stream.residentBytes.size();
        return StreamLookup::Found;
    }
    // Extents spread across the base and its extensions are put in file order. For example, with
    // the base holding VCN 0–99 and an extension holding 100–249, the runs join in that order. The
    // sort is stable, so ties keep record order.
    std::stable_sort(extents.begin(), extents.end(),
                     [](const NtfsAttribute* a, const NtfsAttribute* b) { return a->firstVcn < b->firstVcn; });
    // Sizes, valid length, compression and unit exponent are taken from the lowest-VCN extent
    // only; the size fields of later extents are not read.
    const NtfsAttribute& first = *extents.front();
    stream.realSize = first.realSize;
    stream.validSize = first.initializedSize;
    // The compression bit decides: a compressed file that is also sparse is still compressed.
    stream.compressed = first.compressed();
    stream.unitExponent = first.unitExponent;
    for (const NtfsAttribute* extent : extents) {
        const auto runs = decodeRunList(extent->runList, extent->spanClusters());
        stream.runs.insert(stream.runs.end(), runs.begin(), runs.end());
    }
    return StreamLookup::Found;
}

// The records an attribute list names for the unnamed $DATA. A list too long to stay
// in its record lies in clusters of its own and is read from there.
std::vector<std::int64_t> ntfs::extensionRecordsOf(const NtfsMftRecord& record) {
    // A non-resident list is read up to 1 MiB.
    constexpr std::uint64_t kListLimit = 1 << 20;
    std::vector<std::int64_t> numbers;
    const auto list = std::find_if(record.attributes.begin(), record.attributes.end(),
                                   [](const NtfsAttribute& a) { return a.type == ntfsType::kAttributeList; });
    if (list == record.attributes.end()) return numbers;
    std::vector<std::uint8_t> bytes;
    if (!list->nonResident) {
        bytes.assign(list->value.data(), list->value.data() + list->value.size());
    } else {
        NtfsDataStream stream;
        stream.runs = decodeRunList(list->runList, list->spanClusters());
        stream.realSize = std::min(list->realSize, kListLimit);
        MemorySink sink(kListLimit);
        // The writer's result is not checked: whatever reached the sink is parsed.
        NtfsStreamWriter(context.reader, effectiveClusterSize()).write(stream, sink);
        bytes = std::move(sink.bytes);
    }
    const ByteView entries(bytes.data(), bytes.size());
    // Entries end at the end type, at a zero length, or at the end of the list.
    for (std::size_t offset = 0; entries.has(offset, 0x18);) {
        const std::uint32_t type = entries.le32(offset);
        const std::uint16_t length = entries.le16(offset + 4);
        if (type == ntfsType::kEnd || length == 0) break;
        // A zero name length at +6 selects the unnamed $DATA. The record number is the low 32 bits
        // at 0x10; a nonzero high part at 0x14 stops the whole walk. Duplicates are kept once, in
        // first-seen order.
        if (type == ntfsType::kData && entries.u8(offset + 6) == 0) {
            if (entries.le16(offset + 0x14) != 0) break;  // a record number beyond 32 bits
            const std::int64_t number = entries.le32(offset + 0x10);
            if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
        }
        // The walk advances by each entry's own length; a zero length already ended it above, so
        // it cannot stall.
        offset += length;
    }
    return numbers;
}

// Record numbers are entry indices when the MFT was read along its runs; after a deep
// scan they are found by the number each record states of itself.
std::int64_t ntfs::locateRecord(std::int64_t number) const {
    if (recoveryMode == RecoveryMode::Deep) {
        const auto found = recordByNumber.find(number);
        return found == recordByNumber.end() ? -1 : found->second;
    }
    // Bounded by slotCount, not the table size, so links and slack names are never returned. For
    // example, number 40 with 30 slots gives -1.
    return number >= 0 && number < slotCount ? number : -1;
}

void ntfs::renameRecord(RecordRef record, const std::u16string& newName) {
    if (isValidRecord(record)) setName(entryAt(record), newName);
}

}  // namespace quillon
