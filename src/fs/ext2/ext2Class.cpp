// The ext2/3/4 engine.
#include "fs/ext2/ext2Class.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "fs/AttributeText.h"
#include "fs/ByteSink.h"
#include "fs/ExtentCopy.h"
#include "base/NameCodec.h"
#include "fs/ext2/ExtDirBlock.h"

namespace quillon {

namespace {

constexpr std::int64_t kReadPiece = 1 << 20;
constexpr std::uint64_t kLongestLink = 4096;  // the host's longest path

// The kind a directory entry gives (1 file, 2 folder, 7 link) as an inode mode's type.
std::uint16_t modeOfFileType(std::uint8_t fileType) {
    switch (fileType) {
        case 1: return 0x8000;
        case 2: return 0x4000;
        case 7: return 0xA000;
        default: return 0;
    }
}

bool listed(const Ext2InodeRecord& record) { return record.isFolder() || record.isFile() || record.isLink(); }

}  // namespace

bool ext2Class::parse(RecoveryMode) {
    attachVolume();
    context.reader.seek(0, 0);
    volumeBytes = listedVolumeBytes();
    records.clear();
    recordSlots.clear();
    nameText.clear();
    firstExtraKey = INT64_MAX;
    firstExtraSlot = 0;
    if (findSuperblock() && readGroupDescriptors()) {
        readInodeTables();
        readDirectories();
        buildRecordMap();
        linkParents();
    }
    insertRootItem();
    return true;
}

// The primary superblock at 1024, or the first backup copy found after it. The
// primary is looked at even when the volume's size says less than a megabyte (a
// size text of "0 MB"): small volumes are volumes too.
bool ext2Class::findSuperblock() {
    std::vector<std::uint8_t> block(1024);
    for (std::int64_t offset = 1024; offset == 1024 || offset + 1024 <= volumeBytes; offset += 512) {
        if (context.control.checkpoint()) {
            context.control.answerStop();
            return false;
        }
        std::fill(block.begin(), block.end(), 0);
        if (context.reader.seek(offset, 0)) context.reader.read(block.data(), 1024);
        if (const auto candidate = ExtSuperblock::parse(ByteView(block.data(), block.size()))) {
            superblock = *candidate;
            superblockPosition = offset;
            return true;
        }
    }
    return false;
}

bool ext2Class::readGroupDescriptors() {
    const std::int64_t blockSize = superblock.blockSize();
    // A backup superblock opens its group; the descriptors follow in the next block.
    const std::int64_t start = (superblockPosition / blockSize + 1) * blockSize;
    const std::uint64_t bytes = superblock.groupCount() * superblock.descriptorSize;
    if (bytes == 0 || bytes > (64u << 20)) return false;
    descriptors.assign(static_cast<std::size_t>(bytes), 0);
    return context.reader.seek(start, 0) && context.reader.read(descriptors.data(), static_cast<std::uint32_t>(bytes));
}

// Each group's inode table is read once, a piece at a time; inodes never used (mode 0)
// are not kept.
void ext2Class::readInodeTables() {
    inodes.clear();
    inodeSlots.clear();
    // The superblock's count of free inodes only sizes the array, so it is capped by
    // the inodes the volume has room for.
    const std::uint64_t inUse = superblock.inodeCount - std::min(superblock.freeInodeCount, superblock.inodeCount);
    inodes.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(inUse, static_cast<std::uint64_t>(volumeBytes) / superblock.inodeSize)));
    const std::uint64_t groups = superblock.groupCount();
    const std::int64_t tableBytes = std::int64_t{superblock.inodeSize} * superblock.inodesPerGroup;
    const std::uint64_t inodesPerPiece = std::max<std::uint64_t>(kReadPiece / superblock.inodeSize, 1);
    context.host.progressRange(0, static_cast<std::int64_t>(groups));
    std::vector<std::uint8_t> piece;
    for (std::uint64_t g = 0; g < groups; ++g) {
        if (context.control.checkpoint()) break;
        context.host.status("parsing group " + std::to_string(g + 1) + "  of " + std::to_string(groups) + " ");
        context.host.progressPosition(static_cast<std::int64_t>(g + 1));
        const ByteView descriptor(descriptors.data() + g * superblock.descriptorSize, superblock.descriptorSize);
        const std::uint64_t tableBlock = extInodeTableBlock(descriptor, superblock.descriptorSize);
        if (tableBlock == 0 || tableBlock >= superblock.blockCount || tableBytes > (256 << 20)) continue;
        const std::int64_t tableStart = static_cast<std::int64_t>(tableBlock) * superblock.blockSize();
        const std::uint64_t groupStart = g * superblock.inodesPerGroup;
        const std::uint64_t groupEnd = std::min<std::uint64_t>(groupStart + superblock.inodesPerGroup, superblock.inodeCount);
        for (std::uint64_t first = groupStart; first < groupEnd; first += inodesPerPiece) {
            const std::uint64_t count = std::min(inodesPerPiece, groupEnd - first);
            readInodePiece(tableStart + static_cast<std::int64_t>((first - groupStart) * superblock.inodeSize), first,
                           count, piece);
        }
    }
}

// Inodes `first` to `first + count` from the table bytes at `position`. Every piece
// but a group's last has the same size, so the buffer is cleared only when a read
// fails (then read again into zeros): a table cut short never shows the inodes of
// the piece before.
void ext2Class::readInodePiece(std::int64_t position, std::uint64_t first, std::uint64_t count,
                               std::vector<std::uint8_t>& piece) {
    piece.resize(static_cast<std::size_t>(count * superblock.inodeSize));
    if (!context.reader.seek(position, 0) || !context.reader.read(piece.data(), static_cast<std::uint32_t>(piece.size()))) {
        std::fill(piece.begin(), piece.end(), 0);
        if (context.reader.seek(position, 0)) context.reader.read(piece.data(), static_cast<std::uint32_t>(piece.size()));
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const ByteView raw(piece.data() + static_cast<std::size_t>(i * superblock.inodeSize), superblock.inodeSize);
        if (raw.le16(0) == 0) continue;  // the mode
        // Grown only for inodes in use: a table read as zeros (a damaged volume's
        // descriptors may name any number) costs no memory.
        const auto index = static_cast<std::size_t>(first + i);
        if (index >= inodeSlots.size()) inodeSlots.resize(index + 1, kNoSlot);
        inodeSlots[index] = static_cast<std::uint32_t>(inodes.size());
        inodes.push_back(ExtInode::parse(raw));
    }
}

std::vector<std::uint8_t> ext2Class::readBlock(std::uint64_t block) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(superblock.blockSize()), 0);
    if (block < superblock.blockCount && context.reader.seek(static_cast<std::int64_t>(block) * superblock.blockSize(), 0))
        context.reader.read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

std::vector<ExtRun> ext2Class::runsOf(const ExtInode& inode) {
    const auto blockSize = static_cast<std::uint64_t>(superblock.blockSize());
    const std::uint64_t wanted = (inode.size + blockSize - 1) / blockSize;
    return extBlockRuns(inode, wanted, superblock.blockCount, superblock.blockSize(),
                        [this](std::uint64_t block) { return readBlock(block); });
}

// Every folder's entries name inodes: the root's under "ROOT", the others under their
// own folder. A removed folder, and the slack of any folder, give removed names.
void ext2Class::readDirectories() {
    // Each inode's first live name becomes its record, keyed by the inode's index;
    // parse emptied the records.
    records.reserve(inodes.size() + 1);
    // Room for a short name per inode; only what is written is touched.
    nameText.reserve(inodes.size() * 16);
    recordSlots.assign(inodeSlots.size(), kNoSlot);
    linkNames.clear();
    removedNames.clear();
    std::vector<std::int64_t> folders;
    for (std::int64_t index = 0; index < static_cast<std::int64_t>(inodeSlots.size()); ++index) {
        const ExtInode* inode = inodeOf(index);
        if (inode && inode->isFolder() && inode->firstMapWord() != 0 && !inode->hasInlineData()) folders.push_back(index);
    }
    const auto total = static_cast<std::int64_t>(superblock.inodeCount);
    context.host.progressRange(0, total);
    for (const std::int64_t index : folders) {
        if (context.control.checkpoint()) break;
        context.host.status("parsing inode entry " + std::to_string(index + 1) + "  of " + std::to_string(total) + " ");
        context.host.progressPosition(index + 1);
        const std::int64_t parentKey = index == 1 ? kRootKey : index;
        const ExtInode& folder = *inodeOf(index);
        nameEntriesOf(index, parentKey, folder, folder.removed());
    }
    context.host.status("parsed inode entry " + std::to_string(total) + "  of " + std::to_string(total) + " ");
    context.host.progressPosition(total);
}

void ext2Class::nameEntriesOf(std::int64_t folderIndex, std::int64_t parentKey, const ExtInode& folder,
                              bool folderDeleted) {
    const auto blockSize = static_cast<std::uint64_t>(superblock.blockSize());
    for (const ExtRun& run : runsOf(folder)) {
        if (run.physical == 0) continue;
        for (std::uint64_t k = 0; k < run.count; ++k) {
            const std::vector<std::uint8_t> block = readBlock(run.physical + k);
            const ByteView bytes(block.data(), blockSize);
            const bool withSlack = !folder.hashIndexed() || !isExtIndexNode(bytes, run.logical + k);
            for (const ExtDirEntry& entry :
                 parseExtDirBlock(bytes, superblock.hasFileTypes(), superblock.inodeCount, withSlack)) {
                if (entry.name == "..") continue;
                if (entry.name == ".") {
                    // The root's own "." is shown under "ROOT"; other folders' are not.
                    if (folderIndex == 1 && !entry.deleted) addName(entry, kRootKey, false);
                    continue;
                }
                addName(entry, parentKey, entry.deleted || folderDeleted);
            }
        }
    }
}

void ext2Class::addName(const ExtDirEntry& entry, std::int64_t parentKey, bool deleted) {
    const std::int64_t index = static_cast<std::int64_t>(entry.inode) - 1;
    const ExtInode* inode = inodeOf(index);
    // A live name of an inode never used names nothing that could be listed.
    if (!deleted && !inode) return;
    const bool first = !deleted && recordSlots[static_cast<std::size_t>(index)] == kNoSlot;
    // Another live name of a file is a hard link, as much the file's name as the
    // first; a folder has only one.
    if (!deleted && !first && inode->isFolder()) return;
    Ext2InodeRecord record;
    setDecodedName(record, entry.name);
    record.key = first ? index : -1;
    record.inodeIndex = index;
    record.parent = parentKey;
    record.deleted = deleted;
    if (inode) {
        record.mode = inode->mode;
        record.size = inode->size;
        record.inodeReused = deleted && !inode->removed();
    }
    if (first) {
        addRecord(record);
        return;
    }
    if (!deleted) {
        linkNames.push_back(record);
        return;
    }
    // A cleared inode still has the type its entry gave.
    if ((record.mode & 0xF000) == 0) record.mode = modeOfFileType(entry.fileType);
    removedNames.push_back(record);
}

const ExtInode* ext2Class::inodeOf(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(inodeSlots.size())) return nullptr;
    const std::uint32_t slot = inodeSlots[static_cast<std::size_t>(index)];
    return slot == kNoSlot ? nullptr : &inodes[slot];
}

// Named inodes under their inode index, "ROOT" under 2 (never replacing a key), and
// removed names after all inodes.
void ext2Class::buildRecordMap() {
    context.host.status("clearing vector....");
    dropCopiesOfLiveNames();
    if (!recordAt(kRootKey)) {
        Ext2InodeRecord root;
        setName(root, kRootName);
        root.key = kRootKey;
        root.mode = 0x4000;
        addRecord(root);
    }
    // Inode indexes are below the inode count.
    firstExtraKey = std::max<std::int64_t>(superblock.inodeCount, kRootKey + 1);
    firstExtraSlot = records.size();
    records.reserve(records.size() + linkNames.size() + removedNames.size());
    std::int64_t key = firstExtraKey;
    addOrphans(key);
    for (Ext2InodeRecord& linked : linkNames) {
        linked.key = key++;
        addRecord(linked);
    }
    for (Ext2InodeRecord& removed : removedNames) {
        removed.key = key++;
        addRecord(removed);
    }
    adoptChildrenOfRemovedFolders();
    linkNames.clear();
    removedNames.clear();
}

// The records keyed below firstExtraKey get a slot; the later ones are added in key
// order and follow each other key by key.
void ext2Class::addRecord(const Ext2InodeRecord& record) {
    if (record.key < firstExtraKey) {
        const auto key = static_cast<std::size_t>(record.key);
        if (key >= recordSlots.size()) recordSlots.resize(key + 1, kNoSlot);
        recordSlots[key] = static_cast<std::uint32_t>(records.size());
    }
    records.push_back(record);
}

std::u16string_view ext2Class::nameOf(const Ext2InodeRecord& record) const {
    return std::u16string_view(nameText).substr(record.nameStart, record.nameLength);
}

void ext2Class::setName(Ext2InodeRecord& record, std::u16string_view name) {
    record.nameStart = nameText.size();
    nameText += name;
    record.nameLength = static_cast<std::uint32_t>(name.size());
}

void ext2Class::setDecodedName(Ext2InodeRecord& record, std::string_view bytes) {
    decodedName.clear();
    appendUtf16(decodedName, visibleUtf8(bytes));
    setName(record, decodedName);
}

// Names read from a removed folder point at its inode, which no live record is keyed
// by: they go under the folder's removed name (or its ORPHAN_ENTRY place), the first
// one found. Only removed names (keyed from the inode count on) can be such names.
void ext2Class::adoptChildrenOfRemovedFolders() {
    const auto removed = records.begin() + static_cast<std::ptrdiff_t>(firstExtraSlot);
    std::unordered_map<std::int64_t, std::int64_t> keyOfFolder;
    for (auto it = removed; it != records.end(); ++it)
        if (it->deleted && it->isFolder()) keyOfFolder.try_emplace(it->inodeIndex, it->key);
    if (keyOfFolder.empty()) return;
    for (auto it = removed; it != records.end(); ++it) {
        const auto folder = keyOfFolder.find(it->parent);
        if (folder != keyOfFolder.end() && !recordAt(it->parent)) it->parent = folder->second;
    }
}

// A removed name that repeats a live one (same folder, name and inode) is what a
// folder block keeps of entries that moved on, as when a hash-indexed folder splits a
// block: no file was removed, so it is not listed.
void ext2Class::dropCopiesOfLiveNames() {
    std::unordered_multimap<std::int64_t, const Ext2InodeRecord*> links;
    for (const Ext2InodeRecord& linked : linkNames) links.emplace(linked.inodeIndex, &linked);
    std::erase_if(removedNames, [&](const Ext2InodeRecord& removed) {
        if (!removed.inodeReused) return false;
        const Ext2InodeRecord* live = recordAt(removed.inodeIndex);
        if (live && live->parent == removed.parent && nameOf(*live) == nameOf(removed)) return true;
        const auto [first, last] = links.equal_range(removed.inodeIndex);
        return std::any_of(first, last, [this, &removed](const auto& link) {
            return link.second->parent == removed.parent && nameOf(*link.second) == nameOf(removed);
        });
    });
}

// Removed inodes that still say where their content is but that no name refers to
// any more (current kernels wipe a removed name) go under "ORPHAN_ENTRY".
void ext2Class::addOrphans(std::int64_t& key) {
    std::vector<bool> named(inodeSlots.size());
    for (std::size_t index = 0; index < named.size(); ++index) named[index] = recordSlots[index] != kNoSlot;
    for (const Ext2InodeRecord& removed : removedNames)
        if (removed.inodeIndex >= 0 && removed.inodeIndex < static_cast<std::int64_t>(named.size()))
            named[static_cast<std::size_t>(removed.inodeIndex)] = true;
    std::vector<std::int64_t> orphans;
    // Inodes 1 to 10 are the volume's own.
    for (std::int64_t index = 10; index < static_cast<std::int64_t>(inodeSlots.size()); ++index) {
        const ExtInode* inode = inodeOf(index);
        if (!inode || !inode->removed() || !(inode->isFile() || inode->isFolder()) || !inode->listsContent() ||
            named[static_cast<std::size_t>(index)])
            continue;
        orphans.push_back(index);
    }
    if (orphans.empty()) return;
    Ext2InodeRecord folder;
    setName(folder, kOrphanName);
    folder.key = key++;
    folder.mode = 0x4000;
    folder.parent = kRootKey;
    const std::int64_t folderKey = folder.key;
    addRecord(folder);
    for (const std::int64_t index : orphans) {
        const ExtInode& inode = *inodeOf(index);
        Ext2InodeRecord record;
        setName(record, utf8ToUtf16("inode-" + std::to_string(index + 1)));
        record.key = key++;
        record.inodeIndex = index;
        record.parent = folderKey;
        record.mode = inode.mode;
        record.size = inode.size;
        record.deleted = true;
        addRecord(record);
    }
}

void ext2Class::linkParents() {
    context.host.status("Maintaining Parent Child....");
    const auto total = static_cast<std::int64_t>(records.size());
    context.host.progressRange(0, total);
    // Children are linked in key order.
    std::vector<std::uint32_t> inKeyOrder;
    inKeyOrder.reserve(records.size());
    for (const std::uint32_t slot : recordSlots)
        if (slot != kNoSlot) inKeyOrder.push_back(slot);
    for (std::size_t slot = firstExtraSlot; slot < records.size(); ++slot)
        inKeyOrder.push_back(static_cast<std::uint32_t>(slot));
    // The last child linked so far under each record, by the parent's slot.
    std::vector<RecordRef> lastChild(records.size(), kNoRecord);
    const auto at = [this](RecordRef key) -> Ext2InodeRecord& { return *recordAt(key); };
    // The status line of each record, rewritten in place.
    std::string status = "Maintaining Parent Child for record ";
    const std::size_t statusStart = status.size();
    const std::string statusEnd = " of " + std::to_string(total) + "....";
    // One record of each loop of parents a damaged volume makes stays out.
    std::vector<RecordRef> keys;
    keys.reserve(inKeyOrder.size());
    for (const std::uint32_t slot : inKeyOrder) keys.push_back(records[slot].key);
    const auto breakers = loopBreakers(
        keys,
        [this](RecordRef key) -> RecordRef {
            const Ext2InodeRecord* record = recordAt(key);
            return record && record->parent >= 1 && recordAt(record->parent) ? record->parent : kNoRecord;
        },
        [](RecordRef key) { return key == kRootKey; });
    std::int64_t number = 0;
    for (const std::uint32_t slot : inKeyOrder) {
        Ext2InodeRecord& record = records[slot];
        ++number;
        if (number % 1024 == 0 && context.control.checkpoint()) break;
        status.resize(statusStart);
        char digits[24];
        status.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
        status += statusEnd;
        context.host.status(status);
        context.host.progressPosition(number);
        Ext2InodeRecord* parent = recordAt(record.parent);
        if (record.parent < 1 || !parent || parent == &record || breakers.count(record.key)) continue;
        appendChild(*parent, lastChild[static_cast<std::size_t>(parent - records.data())], record.key, at);
    }
}

// "ROOT" is the volume item itself, and stands for the root folder where it has one.
void ext2Class::insertRootItem() {
    ResultTree* tree = context.tree;
    if (!tree) return;
    context.host.status("filling root entries in  tree....");
    insertVolumeItem(kRootName);
    tree->setItemData(volumeItem, recordAt(kRootKey) ? kRootKey : kNoItemData);
}

std::optional<std::vector<RecordRef>> ext2Class::topLevel() const {
    std::vector<RecordRef> top = children(kRootKey);
    std::erase_if(top, [this](RecordRef child) { return nameOf(*recordAt(child)).empty(); });
    return top;
}

const Ext2InodeRecord* ext2Class::recordAt(RecordRef key) const {
    std::size_t slot = kNoSlot;
    if (key >= firstExtraKey) {
        const auto extra = static_cast<std::uint64_t>(key - firstExtraKey);
        if (extra < records.size() - firstExtraSlot) slot = firstExtraSlot + static_cast<std::size_t>(extra);
    } else if (key >= 0 && key < static_cast<std::int64_t>(recordSlots.size())) {
        slot = recordSlots[static_cast<std::size_t>(key)];
    }
    return slot == kNoSlot ? nullptr : &records[slot];
}

Ext2InodeRecord* ext2Class::recordAt(RecordRef key) {
    return const_cast<Ext2InodeRecord*>(std::as_const(*this).recordAt(key));
}

bool ext2Class::isValidRecord(RecordRef record) const { return recordAt(record) != nullptr; }
bool ext2Class::isFolder(RecordRef record) const {
    const auto* found = recordAt(record);
    return found && found->isFolder();
}
bool ext2Class::hasChildren(RecordRef record) const {
    const auto* found = recordAt(record);
    return found && found->firstChild != kNoRecord;
}
std::vector<RecordRef> ext2Class::children(RecordRef record) const {
    const auto* folder = recordAt(record);
    if (!folder) return {};
    std::vector<RecordRef> out =
        childList(folder->firstChild, records.size(), [this](RecordRef key) { return recordAt(key); });
    // Only folders, files and links take part; other kinds are left out.
    std::erase_if(out, [this](RecordRef key) { return !listed(*recordAt(key)); });
    return out;
}
bool ext2Class::isDeleted(RecordRef record) const {
    const auto* found = recordAt(record);
    return found && found->deleted;
}
std::u16string ext2Class::name(RecordRef record) const {
    const auto* found = recordAt(record);
    return found ? std::u16string(nameOf(*found)) : std::u16string();
}
std::uint64_t ext2Class::sizeForSaving(RecordRef record) const {
    const auto* found = recordAt(record);
    return found ? found->size : 0;
}
bool ext2Class::isLink(RecordRef record) const {
    const auto* found = recordAt(record);
    return found && found->isLink();
}

// A removed link whose inode now serves another file has no target of its own.
std::optional<std::string> ext2Class::linkTarget(RecordRef record) {
    const auto* found = recordAt(record);
    const ExtInode* inode = found && found->isLink() && !found->inodeReused ? inodeOf(found->inodeIndex) : nullptr;
    if (!inode || !inode->isLink() || inode->size == 0 || inode->size > kLongestLink) return std::nullopt;
    MemorySink sink(kLongestLink);
    if (!writeContent(record, sink)) return std::nullopt;
    return std::string(sink.bytes.begin(), sink.bytes.end());
}

bool ext2Class::entersFolder(RecordRef record) const {
    const auto* found = recordAt(record);
    return !found || nameOf(*found) != u".";
}

EntryFacts ext2Class::facts(RecordRef record) {
    EntryFacts out;
    const auto* found = recordAt(record);
    if (!found) return out;
    out.size = found->isFolder() ? 0 : found->size;
    if (const ExtInode* inode = inodeOf(found->inodeIndex)) {
        out.created = Timestamp{fromUnixSeconds(inode->changeTime)};
        out.accessed = Timestamp{fromUnixSeconds(inode->accessTime)};
        out.modified = Timestamp{fromUnixSeconds(inode->modifyTime)};
        out.attributes = ext2PermissionText(inode->mode);
    }
    return out;
}

// A removed name whose inode no longer says where the content is, or now serves
// another file, cannot give its content back; saving says so instead.
bool ext2Class::readyToSave(RecordRef record) {
    const auto* found = recordAt(record);
    const ExtInode* inode = inodeOf(found->inodeIndex);
    if (!inode) return false;
    if (found->deleted && (found->inodeReused || !inode->listsContent())) {
        context.host.status("the content of " + utf16ToUtf8(nameOf(*found)) + " cannot be recovered: " +
                            (found->inodeReused ? "its inode is in use by a live file"
                                                : "its inode no longer lists its blocks"));
        return false;
    }
    return true;
}

ext2Class::HostTimes ext2Class::hostTimes(RecordRef record) const {
    const ExtInode& inode = *inodeOf(recordAt(record)->inodeIndex);
    return {fromUnixSeconds(inode.accessTime), fromUnixSeconds(inode.modifyTime)};
}

// The file's blocks in logical order; holes and uninitialized extents are zeros, so
// the file keeps its length and layout.
bool ext2Class::writeContent(RecordRef record, ByteSink& sink) {
    const auto* found = recordAt(record);
    const ExtInode* inode = found ? inodeOf(found->inodeIndex) : nullptr;
    if (!inode) return false;
    if (inode->hasInlineData() || (inode->isLink() && inode->targetInInode(superblock.blockSize()))) {
        const auto inline_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(inode->size, inode->blocks.size()));
        return sink.write(inode->blocks.data(), inline_bytes);
    }
    const auto blockSize = static_cast<std::uint64_t>(superblock.blockSize());
    std::vector<ByteExtent> extents;
    std::uint64_t logical = 0;
    for (const ExtRun& run : runsOf(*inode)) {
        if (run.logical > logical) appendExtent(extents, ByteExtent::kHole, (run.logical - logical) * blockSize);
        const bool onVolume = run.physical != 0 && run.physical <= static_cast<std::uint64_t>(INT64_MAX) / blockSize;
        appendExtent(extents, onVolume ? static_cast<std::int64_t>(run.physical * blockSize) : ByteExtent::kHole,
                     run.count * blockSize);
        logical = run.logical + run.count;
    }
    const ExtentCopy copy = copyExtents(context.reader, extents, inode->size, sink);
    return copy.accepted && sink.writeZeros(inode->size - copy.copied);  // a hole at the end
}

}  // namespace quillon
