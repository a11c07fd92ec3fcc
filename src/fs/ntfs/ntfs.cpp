// The NTFS engine: finds the MFT, decodes every record slot into an entry, links the
// entries into folders (orphans under "ORPHAN_ENTRY"), and writes files back out.
#include "fs/ntfs/ntfs.h"

#include <algorithm>

#include "app/WorkerControl.h"
#include "app/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "fs/AttributeText.h"
#include "fs/NameCodec.h"
#include "fs/OutputFile.h"

namespace quillon {

namespace {

constexpr std::int64_t kReadChunk = 1 << 20;
constexpr std::uint32_t kDirectoryFlag = 0x10000000;
constexpr std::uint8_t kNoNameLength = 255;

const IconProvider kDefaultIcons;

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

void ntfs::parse(RecoveryMode mode) {
    context.reader.volumeBase = context.volume.startSector * kSectorSize;
    const IconProvider& icons = context.icons ? *context.icons : kDefaultIcons;
    if (context.tree)
        volumeItem = context.tree->insertItem(context.volumeItemText, icons.folderIconIndex(), icons.folderIconIndex(),
                                              kNoItem);
    readBootSector();
    recoveryMode = mode;
    if (mode == RecoveryMode::Standard) {
        context.host.status(" ParsingBasedOnMFT is going on....");
        locateMft();
    } else if (mode == RecoveryMode::Deep) {
        context.host.status(" scanning for mft entries in deep mode ....");
    }
    readMftRecords();
    buildEntries();
}

bool ntfs::readBootSector() {
    std::array<std::uint8_t, kSectorSize> sector{};
    context.reader.seek(0, 0);
    context.reader.read(sector.data(), sector.size());
    boot = NtfsBootSector::parse(ByteView(sector.data(), sector.size()));
    if (boot.hasNtfsName)
        volumeSize = static_cast<std::int64_t>(std::min<std::uint64_t>(boot.totalSectors, kMaxSectors)) * kSectorSize;
    else
        volumeSize = std::min(leadingMegabytes(context.volume.sizeText), INT64_MAX >> 20) << 20;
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
    std::vector<std::uint8_t> chunk(kScanChunk);
    for (std::int64_t k = 0; k * kScanChunk < volumeSize; ++k) {
        if (context.control.checkpoint()) return;
        if (k % 100 == 0) context.host.progressPosition(k);
        const std::int64_t chunkOffset = k * kScanChunk;
        // A chunk that cannot be positioned is skipped, not retried.
        if (!context.reader.seek(chunkOffset, 0)) continue;
        context.reader.read(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
        for (std::int64_t step = 0; step + recordSize <= kScanChunk;) {
            const ByteView slot(chunk.data() + step, static_cast<std::size_t>(recordSize));
            if (!slot.matches(0, "FILE")) {
                step += kSectorSize;
                continue;
            }
            std::vector<std::uint8_t> record(slot.data(), slot.data() + slot.size());
            applyFixups(record);
            const NtfsMftRecord parsed = NtfsMftRecord::parse(ByteView(record.data(), record.size()));
            std::u16string name;
            for (const NtfsAttribute& attribute : parsed.attributes) {
                if (attribute.type != ntfsType::kFileName || attribute.nonResident) continue;
                const std::uint8_t length = attribute.value.u8(0x40);
                if (length != kNoNameLength && attribute.value.has(0x42, 2u * length))
                    name = attribute.value.utf16le(0x42, length);
            }
            if (name.rfind(u"$MF", 0) == 0) {
                context.host.status("found mft entry.getting its run ...");
                mftRuns = readRunList(chunkOffset + step, ntfsType::kData);
                context.host.status("got run ...");
                if (!mftRuns.empty()) {
                    mftLocated = true;
                    return;
                }
            }
            step += 2 * kSectorSize;
        }
    }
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
    if (!mftLocated || context.control.stopRequested) return;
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
    if (!splitSlots.count(index)) return readRecord(entries[static_cast<std::size_t>(index)].recordOffset, record);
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
    if (mftLocated && !context.control.stopRequested) decodeRecords();
    orphanIndex = appendOrphanFolder();
    rootIndex = static_cast<std::int64_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (nameOf(entries[i]) == u".") {
            rootIndex = static_cast<std::int64_t>(i);
            break;
        }
    }
    if (rootIndex < static_cast<std::int64_t>(entries.size())) {
        NtfsEntry& orphans = entries[static_cast<std::size_t>(orphanIndex)];
        orphans.parentIndex = rootIndex;
        orphans.nextSibling = 0;
        orphans.selfIndex = orphanIndex;
        orphans.recordFlags = 1;
        // "ORPHAN_ENTRY" becomes the root's last child.
        std::int64_t last = entries[static_cast<std::size_t>(rootIndex)].firstChild;
        for (std::size_t steps = 0; last > 0 && entries[static_cast<std::size_t>(last)].nextSibling > 0 &&
                                    steps < entries.size();
             ++steps)
            last = entries[static_cast<std::size_t>(last)].nextSibling;
        entries[static_cast<std::size_t>(std::max<std::int64_t>(last, 0))].nextSibling = orphanIndex;
    }
    placeOrphans();
    fillTopLevel();
}

// Reads the slots in large pieces wherever they lie one after another on the volume,
// and decodes them in index order, linking each as it goes.
void ntfs::decodeRecords() {
    const auto count = static_cast<std::int64_t>(entries.size());
    context.host.progressRange(0, count);
    lastChild.assign(entries.size(), 0);
    std::vector<std::uint8_t> piece;
    for (std::int64_t i = 0; i < count;) {
        std::int64_t slots = 1;
        const std::int64_t first = entries[static_cast<std::size_t>(i)].recordOffset;
        const bool split = splitSlots.count(i) > 0;
        while (!split && first >= 0 && i + slots < count && slots * recordSize < kReadChunk &&
               entries[static_cast<std::size_t>(i + slots)].recordOffset == first + slots * recordSize &&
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
            if (context.control.checkpoint()) return;
            context.host.status("parsing MFT entry " + std::to_string(i) + "...");
            context.host.progressPosition(i);
            decodeRecord(i, std::span(piece.data() + k * recordSize, static_cast<std::size_t>(recordSize)));
        }
    }
    lastChild.clear();
    lastChild.shrink_to_fit();
    orphanChildrenOfFiles();
}

void ntfs::decodeRecord(std::int64_t index, std::span<std::uint8_t> slot) {
    NtfsEntry& entry = entries[static_cast<std::size_t>(index)];
    entry.signature = ByteView(slot.data(), slot.size()).le32(0);
    applyFixups(slot);
    const NtfsMftRecord record = NtfsMftRecord::parse(ByteView(slot.data(), slot.size()));
    bool firstFileName = true;
    bool sizeFromData = false;
    for (const NtfsAttribute& attribute : record.attributes) {
        if (attribute.type == ntfsType::kFileName && !attribute.nonResident) {
            decodeFileName(index, attribute, record, firstFileName);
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
}

void ntfs::decodeFileName(std::int64_t index, const NtfsAttribute& attribute, const NtfsMftRecord& record,
                          bool& firstFileName) {
    NtfsEntry& entry = entries[static_cast<std::size_t>(index)];
    const ByteView value = attribute.value;
    if (!value.has(0, 0x42)) return;
    const std::uint32_t flags = value.le32(0x38);
    if (flags & kDirectoryFlag) entry.kind = 'D';
    const std::uint8_t length = value.u8(0x40);
    // 255 characters means no name; a name that runs past its value is none either.
    if (length == kNoNameLength || !value.has(0x42, 2u * length)) return;
    setName(entry, value.utf16le(0x42, length));
    entry.recordFlags = record.flags;
    entry.size = value.le64(0x28);
    entry.fileAttributes = static_cast<std::uint16_t>(flags & 0xFFFF);
    if (firstFileName) {
        entry.parentIndex = recordNumberOf(value.le64(0));
        firstFileName = false;
    }
    linkWhileParsing(index);
}

void ntfs::linkWhileParsing(std::int64_t index) {
    NtfsEntry& entry = entries[static_cast<std::size_t>(index)];
    const std::int64_t parent = entry.parentIndex;
    const auto count = static_cast<std::int64_t>(entries.size());
    // A parent decoded earlier must be a folder; one decoded later is checked after
    // the whole table is decoded (orphanChildrenOfFiles).
    if ((parent >= 0 && parent < index && !entries[static_cast<std::size_t>(parent)].isDirectory()) || parent < 0 ||
        parent >= count) {
        entry.orphan = true;
        return;
    }
    if (parent == index) return;  // the root names itself as its parent
    if (entries[static_cast<std::size_t>(parent)].firstChild == 0)
        entries[static_cast<std::size_t>(parent)].firstChild = index;
    linkChild(index);
}

// Appends at the tail of the parent's chain, so children keep their decoding order
// and an entry with two names is linked once.
void ntfs::linkChild(std::int64_t index) {
    const auto count = static_cast<std::int64_t>(entries.size());
    if (index < 1 || index >= count) return;
    const std::int64_t parent = entries[static_cast<std::size_t>(index)].parentIndex;
    NtfsEntry& folder = entries[static_cast<std::size_t>(parent)];
    auto& tail = lastChild[static_cast<std::size_t>(parent)];
    const std::int64_t first = parent == 0 ? 0 : folder.firstChild;
    if (first == 0) {
        folder.firstChild = index;
        tail = index;
        return;
    }
    if (entries[static_cast<std::size_t>(first)].signature != NtfsMftRecord::kFileSignature) return;
    if (first == index) {
        tail = index;
        return;
    }
    if (tail == index) return;
    entries[static_cast<std::size_t>(tail)].nextSibling = index;
    tail = index;
}

// A parent record decoded after its child can turn out to hold a file; its "children"
// would then be shown nowhere, so they join the orphans like any child of a file.
void ntfs::orphanChildrenOfFiles() {
    for (NtfsEntry& parent : entries) {
        if (parent.firstChild <= 0 || parent.isDirectory()) continue;
        std::int64_t child = parent.firstChild;
        for (std::size_t steps = 0; child > 0 && steps < entries.size(); ++steps) {
            NtfsEntry& entry = entries[static_cast<std::size_t>(child)];
            entry.orphan = true;
            child = entry.nextSibling;
        }
        parent.firstChild = 0;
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
    NtfsEntry& folder = entries[static_cast<std::size_t>(orphanIndex)];
    bool first = true;
    for (NtfsEntry& entry : entries) {
        if (!entry.orphan) continue;
        if (first) {
            entry.parentIndex = orphanIndex;
            entry.nextSibling = -1;
            first = false;
        } else {
            entry.nextSibling = folder.firstChild;
        }
        folder.firstChild = entry.selfIndex;
    }
}

bool ntfs::fillTopLevel() {
    if (rootIndex < 0 || rootIndex >= static_cast<std::int64_t>(entries.size())) return false;
    ResultTree* tree = context.tree;
    if (!tree) return true;
    const IconProvider& icons = context.icons ? *context.icons : kDefaultIcons;
    bool orphansShown = false;
    if (recoveryMode != RecoveryMode::Deep) {
        for (const RecordRef child : children(rootIndex)) {
            const NtfsEntry& entry = entries[static_cast<std::size_t>(child)];
            const std::u16string label(nameOf(entry));
            const int icon = entry.isDirectory() ? icons.folderIconIndex() : icons.fileIconIndex(label);
            const TreeItem item = tree->insertItem(label, icon, icon, volumeItem);
            if (!entry.inUse()) tree->setItemColor(item, kRed);
            tree->setItemData(item, child);
            orphansShown = orphansShown || child == orphanIndex;
        }
    }
    if (!orphansShown) {
        const TreeItem item = tree->insertItem(kOrphanName, icons.folderIconIndex(), icons.folderIconIndex(), volumeItem);
        tree->setItemData(item, orphanIndex);
    }
    tree->expand(volumeItem, ExpandAction::Expand);
    return true;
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
    return isValidRecord(record) && entries[static_cast<std::size_t>(record)].isDirectory();
}

bool ntfs::hasChildren(RecordRef record) const {
    return isValidRecord(record) && entries[static_cast<std::size_t>(record)].firstChild > 0;
}

std::vector<RecordRef> ntfs::children(RecordRef record) const {
    std::vector<RecordRef> out;
    if (!isValidRecord(record)) return out;
    // A chain ends at the first value not above 0; a damaged one cannot loop forever.
    for (std::int64_t child = entries[static_cast<std::size_t>(record)].firstChild;
         child > 0 && child < static_cast<std::int64_t>(entries.size()) && out.size() < entries.size();
         child = entries[static_cast<std::size_t>(child)].nextSibling)
        out.push_back(child);
    return out;
}

bool ntfs::isDeleted(RecordRef record) const {
    return isValidRecord(record) && !entries[static_cast<std::size_t>(record)].inUse();
}

std::u16string ntfs::name(RecordRef record) const {
    if (!isValidRecord(record)) return {};
    return std::u16string(nameOf(entries[static_cast<std::size_t>(record)]));
}

std::uint64_t ntfs::sizeForSaving(RecordRef record) const {
    return isValidRecord(record) ? entries[static_cast<std::size_t>(record)].size : 0;
}

EntryFacts ntfs::facts(RecordRef record) {
    EntryFacts out;
    if (!isValidRecord(record)) return out;
    const NtfsEntry& entry = entries[static_cast<std::size_t>(record)];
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

std::string ntfs::countQuestion(std::uint64_t count) const {
    return "Number of files found inside this folder = " + std::to_string(count) +
           " .Do you want to continue dumping these files..?";
}

SaveResult ntfs::saveOneFile(RecordRef index, const std::filesystem::path& target) {
    if (!isValidRecord(index)) return {};
    const NtfsEntry& entry = entries[static_cast<std::size_t>(index)];
    if (!entry.hasName) return {};
    OutputFile out;
    if (!out.create(target)) return {};
    std::vector<std::uint8_t> bytes;
    const bool readable = readSlot(index, bytes);
    const NtfsMftRecord record = NtfsMftRecord::parse(ByteView(bytes.data(), bytes.size()));
    if (!readable || !record.isFile()) {
        context.host.message("Not a valid entry...");
        return {};
    }
    const bool written = writeContent(entry, record, out);
    if (entry.hasTimes) out.setTimes(fromFileTime(entry.accessed), fromFileTime(entry.modified));
    const std::uint64_t bytesWritten = out.bytesWritten();
    out.close();
    return {written && !out.failed(), bytesWritten};
}

// The unnamed $DATA: resident in the record, or along its runs. A record without one
// leaves an empty file.
bool ntfs::writeContent(const NtfsEntry& entry, const NtfsMftRecord& record, OutputFile& out) {
    std::vector<const NtfsAttribute*> pieces;
    for (const NtfsAttribute& attribute : record.attributes)
        if (attribute.type == ntfsType::kData && !attribute.named()) pieces.push_back(&attribute);
    if (pieces.empty()) return true;
    if (entry.isDirectory()) {
        context.host.message("This is  " + utf16ToUtf8(nameOf(entry)) + " directory .Please specify file names ");
        return true;
    }

    const NtfsAttribute& first = *pieces.front();
    if (!first.nonResident) return out.write(first.value.data(), first.value.size());
    if (first.compressed()) return false;  // compressed content comes with LZNT1 support

    // Several instances of the stream in one record continue one another by VCN.
    std::sort(pieces.begin(), pieces.end(),
              [](const NtfsAttribute* a, const NtfsAttribute* b) { return a->firstVcn < b->firstVcn; });
    std::vector<DataRun> runs;
    std::uint64_t realSize = 0;
    for (const NtfsAttribute* piece : pieces) {
        if (!piece->nonResident) continue;
        if (piece->firstVcn == 0) realSize = piece->realSize;
        const auto more = decodeRunList(piece->runList, piece->spanClusters());
        runs.insert(runs.end(), more.begin(), more.end());
    }
    writeRuns(runs, realSize, out);
    return !out.failed();
}

// Sparse runs and clusters that cannot be read come out as zeros, so every byte after
// them stays at its place in the file.
void ntfs::writeRuns(const std::vector<DataRun>& runs, std::uint64_t realSize, OutputFile& out) {
    const std::int64_t cluster = clusterSize > 0 ? clusterSize : kDefaultClusterSize;
    std::vector<std::uint8_t> buffer;
    std::uint64_t left = realSize;
    for (const DataRun& run : runs) {
        if (left == 0) break;
        const std::uint64_t runBytes =
            run.clusterCount > UINT64_MAX / static_cast<std::uint64_t>(cluster) ? UINT64_MAX : run.clusterCount * cluster;
        std::uint64_t take = std::min(runBytes, left);
        std::int64_t position = -1;
        if (!run.sparse && !multiplyFits(run.startCluster, cluster, position)) position = -1;
        if (run.sparse || position < 0) {
            out.writeZeros(take);
            left -= take;
            continue;
        }
        while (take > 0) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(take, kReadChunk));
            buffer.assign(piece, 0);
            if (context.reader.seek(position, 0)) context.reader.read(buffer.data(), static_cast<std::uint32_t>(piece));
            if (!out.write(buffer.data(), piece)) return;
            position += static_cast<std::int64_t>(piece);
            take -= piece;
            left -= piece;
        }
    }
}

}  // namespace quillon
