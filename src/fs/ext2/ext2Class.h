// The ext2/3/4 engine: the superblock (or a backup of it), every group's inode table
// read once, every folder's entries naming the inodes, a flat array of named records
// under "ROOT", and files written back along their block maps or extents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/HugePageAllocator.h"
#include "fs/RecoveryEngine.h"
#include "fs/ext2/Ext2InodeRecord.h"
#include "fs/ext2/ExtBlockMap.h"
#include "fs/ext2/ExtDirBlock.h"
#include "fs/ext2/ExtInode.h"
#include "fs/ext2/ExtSuperblock.h"

namespace quillon {

class ext2Class : public RecoveryEngine {
public:
    static constexpr std::int64_t kRootKey = 2;
    static constexpr char16_t kRootName[] = u"ROOT";
    static constexpr char16_t kOrphanName[] = u"ORPHAN_ENTRY";

    explicit ext2Class(EngineContext context) : RecoveryEngine(std::move(context)) {}

    FsKind kind() const override { return FsKind::Ext; }
    bool parse(RecoveryMode mode) override;
    std::optional<std::vector<RecordRef>> topLevel() const override;

    bool isValidRecord(RecordRef record) const override;
    bool isFolder(RecordRef record) const override;
    bool hasChildren(RecordRef record) const override;
    std::vector<RecordRef> children(RecordRef record) const override;
    bool isDeleted(RecordRef record) const override;
    std::u16string name(RecordRef record) const override;
    std::uint64_t sizeForSaving(RecordRef record) const override;
    // 2^32 blocks: the logical block numbers of maps and extents are 32 bits.
    std::uint64_t largestFileBytes() const override {
        return (std::uint64_t{1} << 32) * static_cast<std::uint64_t>(superblock.blockSize());
    }
    EntryFacts facts(RecordRef record) override;
    bool writeContent(RecordRef record, ByteSink& sink) override;
    bool entersFolder(RecordRef record) const override;
    bool isLink(RecordRef record) const override;
    std::optional<std::string> linkTarget(RecordRef record) override;

    bool findSuperblock();
    bool readGroupDescriptors();
    void readInodeTables();
    void readDirectories();
    void buildRecordMap();
    void linkParents();
    void insertRootItem();

    ExtSuperblock superblock;
    std::int64_t superblockPosition = 0;
    // Named inodes keyed by inode index (in the order the folders name them), "ROOT"
    // under 2, then the records keyed from `firstExtraKey` on in key order (orphans,
    // further links, removed names).
    std::vector<Ext2InodeRecord, HugePageAllocator<Ext2InodeRecord>> records;

protected:
    bool readyToSave(RecordRef record) override;
    HostTimes hostTimes(RecordRef record) const override;

private:
    void readInodePiece(std::int64_t position, std::uint64_t first, std::uint64_t count, std::vector<std::uint8_t>& piece);
    std::vector<std::uint8_t> readBlock(std::uint64_t block);
    std::vector<ExtRun> runsOf(const ExtInode& inode);
    void nameEntriesOf(std::int64_t folderIndex, std::int64_t parentKey, const ExtInode& folder, bool folderDeleted);
    void addName(const ExtDirEntry& entry, std::int64_t parentKey, bool deleted);
    void addOrphans(std::int64_t& key);
    void dropCopiesOfLiveNames();
    void adoptChildrenOfRemovedFolders();
    const ExtInode* inodeOf(std::int64_t index) const;
    const Ext2InodeRecord* recordAt(RecordRef key) const;
    Ext2InodeRecord* recordAt(RecordRef key);
    void addRecord(const Ext2InodeRecord& record);
    std::u16string_view nameOf(const Ext2InodeRecord& record) const;
    void setName(Ext2InodeRecord& record, std::u16string_view name);
    void setDecodedName(Ext2InodeRecord& record, std::string_view bytes);

    static constexpr std::uint32_t kNoSlot = UINT32_MAX;

    std::vector<std::uint8_t> descriptors;
    std::int64_t volumeBytes = 0;
    // Every record's name, one after another.
    std::basic_string<char16_t, std::char_traits<char16_t>, HugePageAllocator<char16_t>> nameText;
    std::u16string decodedName;  // reused while names are decoded
    // Every inode in use or once used (mode not 0), in index order, and where each
    // index's inode is in it (kNoSlot: never used).
    std::vector<ExtInode, HugePageAllocator<ExtInode>> inodes;
    std::vector<std::uint32_t> inodeSlots;
    // The names the folders give besides each inode's first live one (which is its
    // record): further live names of a file (hard links) and removed ones, in order found.
    std::vector<Ext2InodeRecord> linkNames;
    std::vector<Ext2InodeRecord> removedNames;
    // Where a key's record is in `records`: keys below firstExtraKey through
    // recordSlots, the later ones in turn from firstExtraSlot on.
    std::vector<std::uint32_t> recordSlots;
    std::int64_t firstExtraKey = 0;
    std::size_t firstExtraSlot = 0;
};

}  // namespace quillon
