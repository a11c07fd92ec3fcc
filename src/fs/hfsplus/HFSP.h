// The HFS+ (and HFSX) engine: every node of the catalog B-tree (or, in Deep mode,
// every block of the volume that looks like a catalog leaf), folder and file records
// in an array in catalog node ID order, files written from their extents completed
// from the extents-overflow file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "fs/ExtentCopy.h"
#include "fs/HugePageAllocator.h"
#include "fs/RecoveryEngine.h"
#include "fs/hfsplus/HfsCatalogEntry.h"
#include "fs/hfsplus/HfsDecmpfs.h"
#include "fs/hfsplus/HfsStructures.h"

namespace quillon {

class HFSP : public RecoveryEngine {
public:
    static constexpr std::uint32_t kRootFolderId = 2;
    static constexpr std::uint32_t kCatalogFileId = 4;
    static constexpr std::uint32_t kAttributesFileId = 8;
    static constexpr char16_t kOrphanName[] = u"ORPHAN_ENTRY";

    explicit HFSP(EngineContext context) : RecoveryEngine(std::move(context)) {}

    FsKind kind() const override { return FsKind::HFSPlus; }
    bool parse(RecoveryMode mode) override;
    // The records whose parent is the root folder, in catalog node ID order.
    std::optional<std::vector<RecordRef>> topLevel() const override;
    std::string fillStatus(RecordRef record) const override;

    bool isValidRecord(RecordRef record) const override;
    bool isFolder(RecordRef record) const override;
    bool hasChildren(RecordRef record) const override;
    std::vector<RecordRef> children(RecordRef record) const override;
    bool isDeleted(RecordRef) const override { return false; }
    std::u16string name(RecordRef record) const override;
    std::uint64_t sizeForSaving(RecordRef record) const override;
    // A fork counts its allocation blocks in 32 bits and holds no holes.
    std::uint64_t largestFileBytes() const override {
        return (std::uint64_t{1} << 32) * std::max<std::uint64_t>(blockSize, 512);
    }
    EntryFacts facts(RecordRef record) override;
    bool writeContent(RecordRef record, ByteSink& sink) override;
    bool isLink(RecordRef record) const override;
    std::optional<std::string> linkTarget(RecordRef record) override;

    bool readVolumeHeader();
    bool readExtentsNodes();
    bool readCatalogNodes();
    // The com.apple.decmpfs attributes of the attributes B-tree, by file CNID.
    bool readAttributeNodes();
    bool scanCatalogLeaves();
    void parseLeafNode(ByteView node);
    void linkCatalog();
    // The extents after the first `blocksSoFar` file blocks, from the overflow records.
    bool appendOverflowExtents(std::uint32_t fileId, std::uint64_t blocksSoFar, std::uint64_t totalBlocks,
                               std::vector<HfsExtent>& extents) const;

    HfsVolumeHeader header;
    std::uint64_t blockSize = 0;
    std::uint64_t catalogNodeSize = 0;
    std::uint64_t extentsNodeSize = 0;
    // Deep mode: nodes were found at their own blocks, not through the catalog's extents.
    bool absoluteNodes = false;
    std::uint32_t orphanId = 0;
    // Folder and file records in catalog node ID order, the first read of each ID;
    // `catalogIds` holds their IDs, for finding one.
    std::vector<CatalogEntry, HugePageAllocator<CatalogEntry>> catalog;
    std::vector<std::uint32_t> catalogIds;
    // Data-fork extents-overflow records by (file CNID, first file block they cover).
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<HfsExtent>> overflowExtents;
    std::map<std::uint32_t, std::vector<std::uint8_t>> decmpfsAttributes;

protected:
    bool readyToSave(RecordRef record) override;
    HostTimes hostTimes(RecordRef record) const override;
    std::string refusal(RecordRef record) override;

private:
    const CatalogEntry* entryAt(RecordRef record) const;
    // How a compressed file keeps its content; nullopt for any other entry.
    std::optional<HfsDecmpfsHeader> compression(const CatalogEntry& entry) const;
    // The content's size as the file reads: uncompressed where macOS compressed it.
    std::uint64_t contentSize(const CatalogEntry& entry) const;
    bool writeCompressed(const CatalogEntry& entry, const HfsDecmpfsHeader& header, ByteSink& sink);
    CatalogEntry* entryAt(RecordRef record);
    void sortCatalog();
    // Reads `length` bytes of a file laid out in `extents`, from byte `offset` of it.
    std::vector<std::uint8_t> readFork(const std::vector<HfsExtent>& extents, std::uint64_t offset, std::size_t length);
    void readForkInto(const std::vector<HfsExtent>& extents, std::uint64_t offset, std::size_t length,
                      std::vector<std::uint8_t>& out);
    std::vector<HfsExtent> catalogExtents() const;
    std::optional<HfsTreeHeader> readTreeHeader(const std::vector<HfsExtent>& extents);
    void forEachTreeNode(const std::vector<HfsExtent>& extents, std::uint64_t nodeSize, std::uint64_t first,
                         std::uint64_t count, const std::function<void(ByteView)>& visit);
    std::vector<ByteExtent> byteExtents(const std::vector<HfsExtent>& extents) const;
    void linkStandard();
    void linkDeep();
    bool insideSystemFile(std::uint64_t block) const;

    // The records as the leaves give them, until sortCatalog puts them in ID order.
    std::vector<CatalogEntry, HugePageAllocator<CatalogEntry>> leafRecords;
};

}  // namespace quillon
