// The ext2/3/4 engine: the superblock (or a backup of it), every group's inode table
// read once, every folder's entries naming the inodes, an ordered map of named
// records under "ROOT", and files written back along their block maps or extents.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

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

    bool parse(RecoveryMode mode) override;

    bool isValidRecord(RecordRef record) const override;
    bool isFolder(RecordRef record) const override;
    bool hasChildren(RecordRef record) const override;
    std::vector<RecordRef> children(RecordRef record) const override;
    bool isDeleted(RecordRef record) const override;
    std::u16string name(RecordRef record) const override;
    std::uint64_t sizeForSaving(RecordRef record) const override;
    EntryFacts facts(RecordRef record) override;
    SaveResult saveOneFile(RecordRef record, const std::filesystem::path& target) override;
    bool writeContent(RecordRef record, ByteSink& sink) override;
    bool entersFolder(RecordRef record) const override;

    bool findSuperblock();
    bool readGroupDescriptors();
    void readInodeTables();
    void readDirectories();
    void buildRecordMap();
    void linkParents();
    void fillTree();

    ExtSuperblock superblock;
    std::int64_t superblockPosition = 0;
    std::map<std::int64_t, Ext2InodeRecord> records;

private:
    std::vector<std::uint8_t> readBlock(std::uint64_t block);
    std::vector<ExtRun> runsOf(const ExtInode& inode);
    void nameEntriesOf(std::int64_t folderIndex, std::int64_t parentKey, const ExtInode& folder, bool folderDeleted);
    void addName(const ExtDirEntry& entry, std::int64_t parentKey, bool deleted);
    void addOrphans(std::int64_t& key);
    void dropCopiesOfLiveNames();
    void adoptChildrenOfRemovedFolders();
    const ExtInode* inodeOf(std::int64_t index) const;
    const Ext2InodeRecord* recordAt(RecordRef key) const;

    std::vector<std::uint8_t> descriptors;
    std::int64_t volumeBytes = 0;
    // Every inode in use or once used (mode not 0), by index.
    std::unordered_map<std::int64_t, ExtInode> inodes;
    // The names the folders give: the first live one of each inode by inode; further
    // live names of a file (hard links) and removed ones in order found.
    std::unordered_map<std::int64_t, std::pair<std::u16string, std::int64_t>> liveNames;
    std::vector<Ext2InodeRecord> linkNames;
    std::vector<Ext2InodeRecord> removedNames;
};

}  // namespace quillon
