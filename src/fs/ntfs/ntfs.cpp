// The NTFS engine: finds the MFT, decodes every record slot into an entry, links the
// entries into folders (orphans under "ORPHAN_ENTRY"), and writes files back out.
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

namespace {

constexpr std::int64_t kReadChunk = 1 << 20;
constexpr std::uint32_t kDirectoryFlag = 0x10000000;
constexpr std::uint8_t kNoNameLength = 255;

// The low 48 bits of a file reference, sign-extended from bit 47.
std::int64_t recordNumberOf(std::uint64_t reference) {
    const std::uint64_t low = reference & 0xFFFFFFFFFFFFull;
    return static_cast<std::int64_t>((low ^ 0x800000000000ull) - 0x800000000000ull);
}

bool multiplyFits(std::int64_t a, std::int64_t b, std::int64_t& out) {
    return a >= 0 && b >= 0 && !__builtin_mul_overflow(a, b, &out);
}

}  // namespace

ntfs::ntfs(EngineContext context) : RecoveryEngine(std::move(context)) {}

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

void ntfs::buildEntries() {
    if (mftLocated && !context.control.checkpoint()) decodeRecords();
    orphanIndex = appendOrphanFolder();
    rootIndex = static_cast<std::int64_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (nameOf(entries[i]) == u".") {
            rootIndex = static_cast<std::int64_t>(i);
            break;
        }
    }
    if (isValidRecord(rootIndex)) {
        NtfsEntry& orphans = entryAt(orphanIndex);
        orphans.parentIndex = rootIndex;
        orphans.nextSibling = kNoRecord;
        orphans.selfIndex = orphanIndex;
        orphans.recordFlags = 1;
        // "ORPHAN_ENTRY" becomes the root's last child.
        const std::vector<RecordRef> rootChildren = children(rootIndex);
        if (rootChildren.empty())
            entryAt(rootIndex).firstChild = orphanIndex;
        else
            entryAt(rootChildren.back()).nextSibling = orphanIndex;
    }
    placeOrphans();
}

// Reads the slots in large pieces wherever they lie one after another on the volume,
// decodes them in index order, then links each entry under its parent.
void ntfs::decodeRecords() {
    const auto count = static_cast<std::int64_t>(entries.size());
    context.host.progressRange(0, count);
    extensionRecords.clear();
    std::vector<std::uint8_t> piece;
    for (std::int64_t i = 0; i < count;) {
        std::int64_t slots = 1;
        const std::int64_t first = entryAt(i).recordOffset;
        const bool split = splitSlots.count(i) > 0;
        while (!split && first >= 0 && i + slots < count && slots * recordSize < kReadChunk &&
               entryAt(i + slots).recordOffset == first + slots * recordSize &&
               !splitSlots.count(i + slots))
            ++slots;
        if (split) {
            readSlotBytes(i, piece);
        } else {
            piece.assign(static_cast<std::size_t>(slots * recordSize), 0);
            if (first >= 0 && context.reader.seek(first, 0))
                context.reader.read(piece.data(), static_cast<std::uint32_t>(piece.size()));
        }
        for (std::int64_t k = 0; k < slots; ++k, ++i) {
            if (context.control.checkpoint()) break;
            context.host.status("parsing MFT entry " + std::to_string(i) + "...");
            context.host.progressPosition(i);
            decodeRecord(i, std::span(piece.data() + k * recordSize, static_cast<std::size_t>(recordSize)));
        }
        if (context.control.checkpoint()) break;
    }
    mergeExtensionNames();
    linkEntries();
    sizeStreamsInExtensions();
}

void ntfs::decodeRecord(std::int64_t index, std::span<std::uint8_t> slot) {
    NtfsEntry& entry = entryAt(index);
    entry.signature = ByteView(slot.data(), slot.size()).le32(0);
    applyFixups(slot);
    const NtfsMftRecord record = NtfsMftRecord::parse(ByteView(slot.data(), slot.size()));
    // An extension record holds attributes of its base record: its names are the
    // base's (merged once every record is decoded), it is no entry of its own.
    const auto base = static_cast<std::int64_t>(ByteView(slot.data(), slot.size()).le64(0x20) & 0xFFFFFFFFFFFFull);
    if (recoveryMode != RecoveryMode::Deep && base != 0 && base != index &&
        base < static_cast<std::int64_t>(entries.size())) {
        extensionRecords.push_back({base, index});
        return;
    }
    entry.recordFlags = record.flags;
    bool sizeFromData = false;
    bool hasList = false;
    for (const NtfsAttribute& attribute : record.attributes) {
        if (attribute.type == ntfsType::kAttributeList) hasList = true;
        if (attribute.type == ntfsType::kFileName && !attribute.nonResident) {
            decodeFileName(index, attribute);
        } else if (attribute.type == ntfsType::kStandardInformation && !attribute.nonResident &&
                   attribute.value.has(0, 0x20)) {
            entry.created = attribute.value.le64(0x00);
            entry.modified = attribute.value.le64(0x08);
            entry.accessed = attribute.value.le64(0x18);
            entry.hasTimes = true;
        } else if (attribute.type == ntfsType::kData && !attribute.named() && !sizeFromData) {
            // The unnamed stream is the file's content; named streams never stand in for it.
            if (!attribute.nonResident) {
                entry.contentSize = attribute.value.size();
                sizeFromData = true;
            } else if (attribute.firstVcn == 0) {
                entry.contentSize = attribute.realSize;
                sizeFromData = true;
            }
        }
    }
    entry.dataInExtensions = hasList && !sizeFromData;
}

void ntfs::mergeExtensionNames() {
    std::vector<std::uint8_t> bytes;
    for (const auto& [base, extension] : extensionRecords) {
        readSlot(extension, bytes);
        const NtfsMftRecord record = NtfsMftRecord::parse(ByteView(bytes.data(), bytes.size()));
        for (const NtfsAttribute& attribute : record.attributes)
            if (attribute.type == ntfsType::kFileName && !attribute.nonResident)
                decodeFileName(base, attribute);
    }
    extensionRecords.clear();
}

// The size of a stream that starts in an extension record is known once every
// record can be found.
void ntfs::sizeStreamsInExtensions() {
    for (NtfsEntry& entry : entries) {
        if (!entry.dataInExtensions) continue;
        NtfsDataStream stream;
        if (dataStreamOf(entry.selfIndex, stream) == StreamLookup::Found) entry.contentSize = stream.realSize;
    }
}

// Each $FILE_NAME with a name names the entry (the last one wins); the first gives
// its parent.
void ntfs::decodeFileName(std::int64_t index, const NtfsAttribute& attribute) {
    NtfsEntry& entry = entryAt(index);
    const ByteView value = attribute.value;
    if (!value.has(0, 0x42)) return;
    const std::uint32_t flags = value.le32(0x38);
    if (flags & kDirectoryFlag) entry.kind = 'D';
    const std::uint8_t length = value.u8(0x40);
    // 255 characters means no name; a name that runs past its value is none either.
    if (length == kNoNameLength || !value.has(0x42, 2u * length)) return;
    if (!entry.hasName) entry.parentIndex = recordNumberOf(value.le64(0));
    setName(entry, value.utf16le(0x42, length));
    entry.size = value.le64(0x28);
    entry.fileAttributes = static_cast<std::uint16_t>(flags & 0xFFFF);
}

// In record order, each named entry joins the end of its parent's chain. A parent that
// is not a folder, or lies outside the table, makes it an orphan; the root names
// itself as its parent and is nobody's child. Record 0 is the $MFT, which no folder
// lists.
void ntfs::linkEntries() {
    const auto count = static_cast<std::int64_t>(entries.size());
    std::vector<RecordRef> lastChild(entries.size(), kNoRecord);
    const auto at = [this](RecordRef ref) -> NtfsEntry& { return entryAt(ref); };
    for (std::int64_t index = 1; index < count; ++index) {
        NtfsEntry& entry = entryAt(index);
        if (!entry.hasName) continue;
        const std::int64_t parent = entry.parentIndex;
        if (parent == index) continue;
        if (parent < 0 || parent >= count || !entryAt(parent).isDirectory()) {
            entry.orphan = true;
            continue;
        }
        appendChild(entryAt(parent), lastChild[static_cast<std::size_t>(parent)], index, at);
    }
}

std::int64_t ntfs::appendOrphanFolder() {
    NtfsEntry orphans;
    orphans.signature = NtfsMftRecord::kFileSignature;
    orphans.kind = 'D';
    setName(orphans, kOrphanName);
    orphans.selfIndex = static_cast<std::int64_t>(entries.size());
    entries.push_back(orphans);
    return orphans.selfIndex;
}

// Orphans go to the front of "ORPHAN_ENTRY"'s list, so it shows the latest first.
void ntfs::placeOrphans() {
    context.host.progressRange(0, static_cast<std::int64_t>(entries.size()));
    if (recoveryMode == RecoveryMode::Deep) {
        placeByScanOrder();
        return;
    }
    NtfsEntry& folder = entryAt(orphanIndex);
    bool first = true;
    for (NtfsEntry& entry : entries) {
        if (!entry.orphan) continue;
        if (first) entry.parentIndex = orphanIndex;
        first = false;
        prependChild(folder, entry, entry.selfIndex);
    }
}

// Each folder found goes to the front of "ORPHAN_ENTRY" (up to 100,000 of them), and
// each file into the folder found last before it; files found before the first
// folder are dropped when it arrives.
void ntfs::placeByScanOrder() {
    constexpr std::size_t kFolderLimit = 100000;
    std::vector<RecordRef> found;
    for (NtfsEntry& entry : entries) {
        if (entry.selfIndex == orphanIndex || entry.selfIndex == rootIndex) continue;
        entry.firstChild = kNoRecord;
        entry.parentIndex = 0;
        entry.nextSibling = kNoRecord;
        found.push_back(entry.selfIndex);
    }
    placeInFoundOrder(
        orphanIndex, found, kFolderLimit, [this](RecordRef ref) -> NtfsEntry& { return entryAt(ref); },
        [](const NtfsEntry& entry) { return entry.isDirectory(); },
        [this](NtfsEntry& folder) { folder.parentIndex = orphanIndex; }, [] { return false; });
}

// The root's children, then "ORPHAN_ENTRY" when it is not one of them; in Deep mode
// the orphan folder alone.
std::optional<std::vector<RecordRef>> ntfs::topLevel() const {
    if (rootIndex < 0 || rootIndex >= static_cast<std::int64_t>(entries.size())) return std::nullopt;
    std::vector<RecordRef> top;
    if (recoveryMode != RecoveryMode::Deep) top = children(rootIndex);
    if (std::find(top.begin(), top.end(), orphanIndex) == top.end()) top.push_back(orphanIndex);
    return top;
}

std::u16string_view ntfs::nameOf(const NtfsEntry& entry) const {
    if (!entry.hasName) return {};
    return std::u16string_view(namePool).substr(entry.nameStart, entry.nameLength);
}

void ntfs::setName(NtfsEntry& entry, std::u16string_view text) {
    entry.nameStart = static_cast<std::uint32_t>(namePool.size());
    entry.nameLength = static_cast<std::uint16_t>(text.size());
    entry.hasName = true;
    namePool.append(text);
}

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

bool ntfs::readyToSave(RecordRef record) { return entryAt(record).hasName; }

// A slot that holds no record is not saved; a folder with a data stream is named, not
// written.
ntfs::SavedContent ntfs::saveContent(RecordRef index, ByteSink& sink) {
    NtfsDataStream stream;
    const StreamLookup found = dataStreamOf(index, stream);
    if (found == StreamLookup::NotARecord) {
        context.host.message("Not a valid entry...");
        return SavedContent::NotSaved;
    }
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
    return {fromFileTime(entry.accessed), fromFileTime(entry.modified)};
}

bool ntfs::writeContent(RecordRef index, ByteSink& sink) {
    NtfsDataStream stream;
    if (!isValidRecord(index)) return false;
    const StreamLookup found = dataStreamOf(index, stream);
    if (found == StreamLookup::NotARecord) return false;
    return found == StreamLookup::NoData || NtfsStreamWriter(context.reader, effectiveClusterSize()).write(stream, sink);
}

std::int64_t ntfs::effectiveClusterSize() const { return clusterSize > 0 ? clusterSize : kDefaultClusterSize; }

// The unnamed $DATA stream of an entry: from its record, and from the extension
// records its attribute list names, its extents put in VCN order.
ntfs::StreamLookup ntfs::dataStreamOf(std::int64_t index, NtfsDataStream& stream) {
    std::deque<std::vector<std::uint8_t>> buffers(1);
    if (!readSlot(index, buffers.front())) return StreamLookup::NotARecord;
    std::vector<NtfsMftRecord> records{NtfsMftRecord::parse(ByteView(buffers.front().data(), buffers.front().size()))};
    if (!records.front().isFile()) return StreamLookup::NotARecord;
    for (const std::int64_t number : extensionRecordsOf(records.front())) {
        const std::int64_t slot = locateRecord(number);
        if (slot < 0 || slot == index) continue;
        buffers.emplace_back();
        readSlot(slot, buffers.back());
        NtfsMftRecord extension = NtfsMftRecord::parse(ByteView(buffers.back().data(), buffers.back().size()));
        if (extension.isFile()) records.push_back(std::move(extension));
    }

    std::vector<const NtfsAttribute*> extents;
    for (const NtfsMftRecord& record : records)
        for (const NtfsAttribute& attribute : record.attributes)
            if (attribute.type == ntfsType::kData && !attribute.named()) extents.push_back(&attribute);
    if (extents.empty()) return StreamLookup::NoData;
    const auto resident = std::find_if(extents.begin(), extents.end(), [](const NtfsAttribute* a) { return !a->nonResident; });
    if (resident != extents.end()) {
        stream.resident = true;
        stream.residentBytes.assign((*resident)->value.data(), (*resident)->value.data() + (*resident)->value.size());
        stream.realSize = stream.residentBytes.size();
        return StreamLookup::Found;
    }
    std::stable_sort(extents.begin(), extents.end(),
                     [](const NtfsAttribute* a, const NtfsAttribute* b) { return a->firstVcn < b->firstVcn; });
    const NtfsAttribute& first = *extents.front();
    stream.realSize = first.realSize;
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
        NtfsStreamWriter(context.reader, effectiveClusterSize()).write(stream, sink);
        bytes = std::move(sink.bytes);
    }
    const ByteView entries(bytes.data(), bytes.size());
    // Entries end at the end type, at a zero length, or at the end of the list.
    for (std::size_t offset = 0; entries.has(offset, 0x18);) {
        const std::uint32_t type = entries.le32(offset);
        const std::uint16_t length = entries.le16(offset + 4);
        if (type == ntfsType::kEnd || length == 0) break;
        if (type == ntfsType::kData && entries.u8(offset + 6) == 0) {
            if (entries.le16(offset + 0x14) != 0) break;  // a record number beyond 32 bits
            const std::int64_t number = entries.le32(offset + 0x10);
            if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
        }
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
    return number >= 0 && number < static_cast<std::int64_t>(entries.size()) ? number : -1;
}

void ntfs::renameRecord(RecordRef record, const std::u16string& newName) {
    if (isValidRecord(record)) setName(entryAt(record), newName);
}

}  // namespace quillon
