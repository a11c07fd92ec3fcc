// The HFS+ engine.
#include "fs/hfsplus/HFSP.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/VolumeScan.h"
#include "disk/readWriteInterface.h"
#include "fs/AttributeText.h"
#include "fs/ByteSink.h"
#include "fs/ExtentCopy.h"
#include "fs/hfsplus/HfsAttributeRecord.h"
#include "fs/hfsplus/HfsCatalogRecord.h"

namespace quillon {

namespace {

constexpr std::int64_t kScanChunk = 52'428'800;
constexpr std::size_t kReadPiece = 1 << 20;

}  // namespace

bool HFSP::parse(RecoveryMode mode) {
    attachVolume();
    insertVolumeItem();
    catalog.clear();
    catalogIds.clear();
    leafRecords.clear();
    overflowExtents.clear();
    decmpfsAttributes.clear();
    absoluteNodes = false;
    bool read = readVolumeHeader();
    if (read) {
        // The overflow records come first: the catalog file itself may continue there.
        if (!readExtentsNodes()) context.host.status("the extents overflow file cannot be read");
        readAttributeNodes();
        read = mode == RecoveryMode::Standard ? readCatalogNodes() : scanCatalogLeaves();
    }
    if (!read) {
        context.host.status("Running process Aborted....");
        return false;
    }
    sortCatalog();
    linkCatalog();
    return true;
}

bool HFSP::readVolumeHeader() {
    std::vector<std::uint8_t> bytes(512, 0);
    if (context.reader.seek(1024, 0)) context.reader.read(bytes.data(), 512);
    header = HfsVolumeHeader::parse(ByteView(bytes.data(), bytes.size()));
    blockSize = header.usableBlockSize() ? header.blockSize : 0;
    return true;
}

std::vector<std::uint8_t> HFSP::readFork(const std::vector<HfsExtent>& extents, std::uint64_t offset,
                                         std::size_t length) {
    std::vector<std::uint8_t> out;
    readForkInto(extents, offset, length, out);
    return out;
}

// Reads into a buffer the caller keeps, so a long run of reads neither allocates nor
// clears it each time; what the extents do not cover, or a read does not give, is zeros.
void HFSP::readForkInto(const std::vector<HfsExtent>& extents, std::uint64_t offset, std::size_t length,
                        std::vector<std::uint8_t>& out) {
    out.resize(length);
    SpanSink sink(out);
    if (blockSize != 0) copyExtents(context.reader, byteExtents(extents), offset, length, sink);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(sink.size()), out.end(), 0);
}

std::vector<ByteExtent> HFSP::byteExtents(const std::vector<HfsExtent>& extents) const {
    std::vector<ByteExtent> bytes;
    for (const HfsExtent& extent : extents)
        appendExtent(bytes, static_cast<std::int64_t>(std::uint64_t{extent.startBlock} * blockSize),
                     std::uint64_t{extent.blockCount} * blockSize);
    return bytes;
}

// A B-tree file's header record, from its first node; nullopt unless that node is
// of a known kind with a usable node size.
std::optional<HfsTreeHeader> HFSP::readTreeHeader(const std::vector<HfsExtent>& extents) {
    const std::vector<std::uint8_t> first = readFork(extents, 0, 512);
    const ByteView node(first.data(), first.size());
    if (!HfsNode::parse(node).knownKind()) return std::nullopt;
    return HfsTreeHeader::parse(node);
}

// The B-tree nodes a system file holds, from node `first` up to the header's count, a
// megabyte at a time and in node order. Only nodes whose bytes lie on the disk are
// read, and no more of them than the volume holds: a damaged header or extent may
// claim 2^32 nodes or blocks far past the end.
void HFSP::forEachTreeNode(const std::vector<HfsExtent>& extents, std::uint64_t nodeSize, std::uint64_t first,
                           std::uint64_t count, const std::function<void(ByteView)>& visit) {
    if (blockSize == 0 || nodeSize == 0) return;
    const std::uint64_t volumeBytes = static_cast<std::uint64_t>(volumeBytesBound());
    const std::uint64_t perRead = std::max<std::uint64_t>(1, kReadPiece / nodeSize);
    std::uint64_t fileBytes = 0;
    for (const HfsExtent& extent : extents) fileBytes += std::uint64_t{extent.blockCount} * blockSize;
    count = std::min(count, fileBytes / nodeSize);
    fileBytes = 0;
    std::uint64_t budget = volumeBytes / nodeSize;
    std::vector<std::uint8_t> bytes;
    for (const HfsExtent& extent : extents) {
        const std::uint64_t start = std::uint64_t{extent.startBlock} * blockSize;
        const std::uint64_t length = std::uint64_t{extent.blockCount} * blockSize;
        const std::uint64_t onDisk = start < volumeBytes ? std::min(length, volumeBytes - start) : 0;
        // The nodes that start on this extent's part on the disk.
        std::uint64_t k = std::max(first, (fileBytes + nodeSize - 1) / nodeSize);
        const std::uint64_t end = std::min({count, (fileBytes + onDisk + nodeSize - 1) / nodeSize, k + budget});
        fileBytes += length;
        for (; k < end; k += perRead) {
            if (context.control.checkpoint()) return;
            const std::uint64_t batch = std::min(perRead, end - k);
            budget -= batch;
            readForkInto(extents, k * nodeSize, static_cast<std::size_t>(batch * nodeSize), bytes);
            for (std::uint64_t i = 0; i < batch; ++i)
                visit(ByteView(bytes.data() + i * nodeSize, static_cast<std::size_t>(nodeSize)));
        }
        if (budget == 0) return;
    }
}

// The extents overflow file: its header node, then every leaf's data-fork records.
bool HFSP::readExtentsNodes() {
    if (blockSize == 0 || header.extentsFile.extents.empty()) return false;
    const auto& extents = header.extentsFile.extents;
    const auto tree = readTreeHeader(extents);
    if (!tree) return false;
    extentsNodeSize = tree->nodeSize;
    forEachTreeNode(extents, extentsNodeSize, 1, tree->totalNodes, [this](ByteView node) {
        const HfsNode descriptor = HfsNode::parse(node);
        if (descriptor.kind != HfsNode::kLeaf) return;
        for (const std::uint16_t offset : descriptor.recordOffsets) {
            // Key: length, fork type, pad, file CNID, first file block; then 8 extents.
            if (node.be16(offset) != 10 || node.u8(offset + 2) != 0 || !node.has(offset + 12, 64)) continue;
            const std::pair key{node.be32(offset + 4), node.be32(offset + 8)};
            overflowExtents.emplace(key, parseHfsExtents(node, offset + 12));
        }
    });
    context.control.answerStop();
    return true;
}

// Compressed files keep how (and, when small, what) in an inline attribute; other
// attributes are passed over.
bool HFSP::readAttributeNodes() {
    const HfsFork& fork = header.attributesFile;
    if (blockSize == 0 || fork.extents.empty()) return false;
    std::vector<HfsExtent> extents = fork.extents;
    appendOverflowExtents(kAttributesFileId, fork.blocksInExtents(), fork.totalBlocks, extents);
    const auto tree = readTreeHeader(extents);
    if (!tree) return false;
    forEachTreeNode(extents, tree->nodeSize, 1, tree->totalNodes, [this](ByteView node) {
        const HfsNode descriptor = HfsNode::parse(node);
        if (descriptor.kind != HfsNode::kLeaf) return;
        for (const std::uint16_t offset : descriptor.recordOffsets) {
            const auto record = HfsAttributeRecord::parse(node, offset);
            if (!record || record->name != u"com.apple.decmpfs" || record->recordType != HfsAttributeRecord::kInlineData ||
                !record->data.ok())
                continue;
            decmpfsAttributes[record->fileId].assign(record->data.data(), record->data.data() + record->data.size());
        }
    });
    context.control.answerStop();
    return true;
}

std::vector<HfsExtent> HFSP::catalogExtents() const {
    std::vector<HfsExtent> extents = header.catalogFile.extents;
    appendOverflowExtents(kCatalogFileId, header.catalogFile.blocksInExtents(), header.catalogFile.totalBlocks, extents);
    return extents;
}

// Standard: every node of the catalog file, linked into the tree or not, in node order.
bool HFSP::readCatalogNodes() {
    if (blockSize == 0 || header.catalogFile.extents.empty()) return false;
    const std::vector<HfsExtent> extents = catalogExtents();
    const auto tree = readTreeHeader(extents);
    if (!tree) return false;
    catalogNodeSize = tree->nodeSize;
    const std::uint64_t blocksPerNode = std::max<std::uint64_t>(1, catalogNodeSize / blockSize);
    const std::uint64_t volumeNodes = static_cast<std::uint64_t>(volumeBytesBound()) / catalogNodeSize;
    context.host.progressRange(0, static_cast<std::int64_t>(std::min<std::uint64_t>(tree->totalNodes, volumeNodes) *
                                                            blocksPerNode));
    const std::uint64_t perRead = std::max<std::uint64_t>(1, kReadPiece / catalogNodeSize);
    std::uint64_t k = 0;
    forEachTreeNode(extents, catalogNodeSize, 0, tree->totalNodes, [&](ByteView node) {
        if (k % perRead == 0) context.host.progressPosition(static_cast<std::int64_t>(k * blocksPerNode));
        ++k;
        if (HfsNode::parse(node).kind == HfsNode::kLeaf) parseLeafNode(node);
    });
    context.control.answerStop();
    return true;
}

// Blocks of the extents overflow and attributes files hold leaf nodes too, but not
// catalog records.
bool HFSP::insideSystemFile(std::uint64_t block) const {
    for (const HfsFork* fork : {&header.extentsFile, &header.attributesFile})
        for (const HfsExtent& extent : fork->extents)
            if (block >= extent.startBlock && block < std::uint64_t{extent.startBlock} + extent.blockCount) return true;
    return false;
}

// Deep: every block of the volume that looks like a catalog leaf node, in block order.
bool HFSP::scanCatalogLeaves() {
    if (blockSize == 0) return false;
    absoluteNodes = true;
    if (!header.catalogFile.extents.empty()) {
        const std::vector<std::uint8_t> first = readFork(header.catalogFile.extents, 0, 512);
        const auto tree = HfsTreeHeader::parse(ByteView(first.data(), first.size()));
        catalogNodeSize = tree ? tree->nodeSize : 0;
    }
    const std::uint64_t blocksPerNode = catalogNodeSize / blockSize;
    // The row's size is in whole MB; the header's block count, where the disk holds
    // it, reaches the volume's last partial MB too.
    std::uint64_t volumeBytes = static_cast<std::uint64_t>(listedVolumeBytes());
    const std::int64_t diskBytesLeft = context.reader.diskSectorCount * kSectorSize - context.reader.volumeBase;
    const std::uint64_t headerBytes = std::uint64_t{header.totalBlocks} * blockSize;
    if (headerBytes > volumeBytes && diskBytesLeft > 0)
        volumeBytes = std::min(headerBytes, static_cast<std::uint64_t>(diskBytesLeft));
    const std::uint64_t volumeBlocks = volumeBytes / blockSize;
    if (volumeBlocks == 0 || catalogNodeSize == 0 || blocksPerNode == 0) {
        context.host.status("BlockSize not valid .Aborting..");
        return false;
    }
    context.host.progressRange(0, static_cast<std::int64_t>(volumeBlocks));
    const std::uint64_t chunkBlocks = std::max<std::uint64_t>(1, kScanChunk / blockSize);
    const std::uint64_t lastBlock = volumeBlocks > blocksPerNode ? volumeBlocks - blocksPerNode : 0;
    // Each chunk is read with one node more, so a node starting near its end is whole.
    VolumeScan scan(context.reader, static_cast<std::int64_t>(volumeBlocks * blockSize),
                    static_cast<std::int64_t>(chunkBlocks * blockSize),
                    ScanRules{.lookAhead = static_cast<std::size_t>(catalogNodeSize), .keepsFailedReads = true});
    scan.run([&](const ScanChunk& chunk) {
        const std::uint64_t start = static_cast<std::uint64_t>(chunk.offset) / blockSize;
        if (start >= lastBlock || context.control.checkpoint()) return false;
        context.host.progressPosition(static_cast<std::int64_t>(start));
        const std::uint64_t blocks = std::min<std::uint64_t>(chunk.examined / blockSize, lastBlock - start);
        for (std::uint64_t b = 0; b < blocks && !context.control.checkpoint(); ++b) {
            const ByteView node = chunk.bytes.sub(static_cast<std::size_t>(b * blockSize),
                                                  static_cast<std::size_t>(catalogNodeSize));
            if (node.u8(8) != 0xFF || node.u8(9) == 0 || node.be16(catalogNodeSize - 2) != 14) continue;
            const std::uint16_t records = node.be16(10);
            if (records < 1 || records > 999 || insideSystemFile(start + b)) continue;
            context.host.progressPosition(static_cast<std::int64_t>(start + b));
            parseLeafNode(node);
        }
        return true;
    });
    context.control.answerStop();
    return true;
}

// Folder and file records, in the order found. Thread records, and keys that are no
// catalog keys (length not 6 + the name), are passed over.
void HFSP::parseLeafNode(ByteView node) {
    for (const std::uint16_t offset : HfsNode::parse(node).recordOffsets)
        if (auto entry = HfsCatalogRecord::parse(node, offset)) leafRecords.push_back(std::move(*entry));
}

// The records in ID order; of records with the same ID, the first found stays.
void HFSP::sortCatalog() {
    std::vector<std::pair<std::uint32_t, std::size_t>> order;  // ID, place found
    order.reserve(leafRecords.size());
    for (std::size_t place = 0; place < leafRecords.size(); ++place) order.emplace_back(leafRecords[place].id, place);
    std::sort(order.begin(), order.end());
    catalog.reserve(order.size());
    catalogIds.reserve(order.size());
    for (const auto& [id, place] : order) {
        if (!catalogIds.empty() && catalogIds.back() == id) continue;
        catalog.push_back(std::move(leafRecords[place]));
        catalogIds.push_back(id);
    }
    leafRecords = {};
}

bool HFSP::appendOverflowExtents(std::uint32_t fileId, std::uint64_t blocksSoFar, std::uint64_t totalBlocks,
                                 std::vector<HfsExtent>& extents) const {
    while (blocksSoFar < totalBlocks) {
        if (blocksSoFar > UINT32_MAX) return false;
        const auto found = overflowExtents.find({fileId, static_cast<std::uint32_t>(blocksSoFar)});
        if (found == overflowExtents.end()) return false;
        std::uint64_t added = 0;
        for (const HfsExtent& extent : found->second) {
            if (extent.startBlock == 0) continue;
            extents.push_back(extent);
            added += extent.blockCount;
        }
        if (added == 0) return false;  // a record that adds nothing would be asked for again
        blocksSoFar += added;
    }
    return true;
}

void HFSP::linkCatalog() {
    context.host.status("Maintaining Parent Child....");
    context.host.progressRange(0, static_cast<std::int64_t>(catalog.size()));
    if (absoluteNodes)
        linkDeep();
    else
        linkStandard();
    context.control.answerStop();
}

// Each entry goes in front of its parent folder's children, except that the first
// one stays last. The root folder is the volume itself and never anyone's child.
void HFSP::linkStandard() {
    const auto total = catalog.size();
    const auto linkable = [this](const CatalogEntry& entry) {
        const CatalogEntry* parent = entry.parentId == 0 || entry.parentId == entry.id || entry.id == kRootFolderId
                                         ? nullptr
                                         : entryAt(entry.parentId);
        return parent && parent->isFolder();
    };
    // One entry of each loop of parents a damaged catalog makes stays out.
    std::vector<RecordRef> ids;
    for (const CatalogEntry& entry : catalog)
        if (linkable(entry)) ids.push_back(entry.id);
    const auto breakers = loopBreakers(
        ids,
        [&](RecordRef id) -> RecordRef {
            const CatalogEntry* entry = entryAt(static_cast<std::uint32_t>(id));
            return entry && linkable(*entry) ? entry->parentId : kNoRecord;
        },
        [](RecordRef id) { return id == kRootFolderId; });
    std::size_t index = 0;
    for (CatalogEntry& entry : catalog) {
        if (context.control.checkpoint()) break;
        ++index;
        context.host.status("Maintaining Parent Child for record " + std::to_string(index) + " of " +
                            std::to_string(total) + "....");
        context.host.progressPosition(static_cast<std::int64_t>(index));
        const std::uint32_t id = entry.id;
        if (entry.parentId == 0 || entry.parentId == id || id == kRootFolderId) continue;
        CatalogEntry* parent = entryAt(entry.parentId);
        if (!parent || !parent->isFolder() || parent->parentId == id || breakers.count(id)) continue;
        prependChild(*parent, entry, id);
    }
}

// Every folder under "ORPHAN_ENTRY", latest first; each file in the folder found just
// before it in CNID order.
void HFSP::linkDeep() {
    if (catalog.empty()) return;
    // Catalog IDs below 16 are the volume's own; the orphan folder takes a free one.
    orphanId = std::max<std::uint32_t>(catalogIds.back() + 1, 16);
    if (orphanId > INT32_MAX) return;
    CatalogEntry orphans;
    orphans.type = CatalogEntry::kFolder;
    orphans.parentId = kRootFolderId;
    orphans.id = orphanId;
    orphans.name = kOrphanName;
    // The largest ID, so the order stays.
    catalog.push_back(std::move(orphans));
    catalogIds.push_back(orphanId);
    std::vector<RecordRef> found;
    for (const std::uint32_t id : catalogIds)
        if (id != orphanId) found.push_back(id);
    placeInFoundOrder(
        orphanId, found, SIZE_MAX, [this](RecordRef id) -> CatalogEntry& { return *entryAt(id); },
        [](const CatalogEntry& entry) { return entry.isFolder(); },
        [this](CatalogEntry& folder) { folder.parentId = orphanId; },
        [this] { return context.control.checkpoint(); });
}

std::optional<std::vector<RecordRef>> HFSP::topLevel() const {
    std::vector<RecordRef> top;
    for (const CatalogEntry& entry : catalog)
        if (entry.parentId == kRootFolderId && entry.id != kRootFolderId) top.push_back(entry.id);
    return top;
}

// Where the record stands in the catalog, counting from 0.
std::string HFSP::fillStatus(RecordRef record) const {
    const auto place = std::lower_bound(catalogIds.begin(), catalogIds.end(), static_cast<std::uint32_t>(record));
    return (isFolder(record) ? "found folder at Node " : "found file at Node ") +
           std::to_string(place - catalogIds.begin());
}

const CatalogEntry* HFSP::entryAt(RecordRef record) const {
    if (record <= 0 || record > UINT32_MAX) return nullptr;
    const auto found = std::lower_bound(catalogIds.begin(), catalogIds.end(), static_cast<std::uint32_t>(record));
    if (found == catalogIds.end() || *found != record) return nullptr;
    return &catalog[static_cast<std::size_t>(found - catalogIds.begin())];
}

CatalogEntry* HFSP::entryAt(RecordRef record) {
    return const_cast<CatalogEntry*>(std::as_const(*this).entryAt(record));
}

bool HFSP::isValidRecord(RecordRef record) const { return entryAt(record) != nullptr; }
bool HFSP::isFolder(RecordRef record) const {
    const auto* entry = entryAt(record);
    return entry && entry->isFolder();
}
bool HFSP::hasChildren(RecordRef record) const {
    const auto* entry = entryAt(record);
    return entry && entry->firstChild != kNoRecord;
}
std::vector<RecordRef> HFSP::children(RecordRef record) const {
    const auto* folder = entryAt(record);
    if (!folder || !folder->isFolder()) return {};
    return childList(folder->firstChild, catalog.size(), [this](RecordRef id) { return entryAt(id); });
}
std::u16string HFSP::name(RecordRef record) const {
    const auto* entry = entryAt(record);
    return entry ? entry->name : std::u16string();
}
std::uint64_t HFSP::sizeForSaving(RecordRef record) const {
    const auto* entry = entryAt(record);
    return entry ? contentSize(*entry) : 0;
}

std::optional<HfsDecmpfsHeader> HFSP::compression(const CatalogEntry& entry) const {
    if (!entry.isCompressed()) return std::nullopt;
    const auto found = decmpfsAttributes.find(entry.id);
    if (found == decmpfsAttributes.end()) return std::nullopt;
    return HfsDecmpfsHeader::parse(ByteView(found->second.data(), found->second.size()));
}

std::uint64_t HFSP::contentSize(const CatalogEntry& entry) const {
    const auto header = compression(entry);
    return header ? header->uncompressedSize : entry.logicalSize;
}

bool HFSP::isLink(RecordRef record) const {
    const auto* entry = entryAt(record);
    return entry && entry->isLink();
}

// A link's data fork holds its target; the host's longest path bounds it.
std::optional<std::string> HFSP::linkTarget(RecordRef record) {
    constexpr std::uint64_t kLongestTarget = 4096;
    const auto* entry = entryAt(record);
    if (!entry || !entry->isLink() || blockSize == 0 || entry->logicalSize > kLongestTarget) return std::nullopt;
    MemorySink sink(kLongestTarget);
    const ExtentCopy copy = copyExtents(context.reader, byteExtents(entry->extents), entry->logicalSize, sink);
    if (copy.copied != entry->logicalSize) return std::nullopt;
    return std::string(sink.bytes.begin(), sink.bytes.end());
}

std::string HFSP::refusal(RecordRef record) {
    const auto* entry = entryAt(record);
    const auto header = entry ? compression(*entry) : std::nullopt;
    if (!header) return {};
    if (header->method() == HfsDecmpfsHeader::Method::Lzfse) return "compressed with LZFSE, not supported";
    if (header->method() == HfsDecmpfsHeader::Method::Unknown)
        return "compressed in a way not known (type " + std::to_string(header->type) + "), not supported";
    return {};
}

EntryFacts HFSP::facts(RecordRef record) {
    EntryFacts out;
    const auto* entry = entryAt(record);
    if (!entry) return out;
    out.size = contentSize(*entry);
    out.created = hfsStamp(entry->createDate);
    out.accessed = hfsStamp(entry->accessDate);
    out.modified = hfsStamp(entry->contentModDate);
    out.attributes = hfsPermissionText(entry->fileMode);
    return out;
}

// An empty file is still made, with its times.
bool HFSP::readyToSave(RecordRef record) { return !isFolder(record); }

HFSP::HostTimes HFSP::hostTimes(RecordRef record) const {
    const CatalogEntry* entry = entryAt(record);
    return {fromHfsSeconds(entry->accessDate), fromHfsSeconds(entry->contentModDate)};
}

// The data fork along its extents, completed from the overflow records, cut at the
// logical size. A block that cannot be read comes out as zeros in its place; a file
// whose extents end before its size is written as far as they go and reported.
bool HFSP::writeContent(RecordRef record, ByteSink& sink) {
    const auto* entry = entryAt(record);
    if (!entry || blockSize == 0) return false;
    if (const auto header = compression(*entry)) return writeCompressed(*entry, *header, sink);
    std::vector<HfsExtent> extents = entry->extents;
    std::uint64_t blocks = 0;
    for (const HfsExtent& extent : extents) blocks += extent.blockCount;
    if (blocks < entry->totalBlocks) appendOverflowExtents(entry->id, blocks, entry->totalBlocks, extents);
    const ExtentCopy copy = copyExtents(context.reader, byteExtents(extents), entry->logicalSize, sink);
    return copy.accepted && copy.copied == entry->logicalSize;
}

// Compressed content, inline after the attribute's header or in resource-fork
// chunks, decoded to exactly the uncompressed size.
bool HFSP::writeCompressed(const CatalogEntry& entry, const HfsDecmpfsHeader& header, ByteSink& sink) {
    const std::vector<ByteExtent> fork = byteExtents(entry.resourceFork.extents);
    const HfsForkRead read = [&](std::uint64_t offset, std::span<std::uint8_t> bytes) {
        SpanSink part(bytes);
        return copyExtents(context.reader, fork, offset, bytes.size(), part).copied == bytes.size();
    };
    return writeDecmpfsContent(header, entry.resourceFork.logicalSize, read, sink) == HfsDecodeResult::Written;
}

}  // namespace quillon
