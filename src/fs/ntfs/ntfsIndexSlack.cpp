// Deleted names a folder's index still holds where its entries no longer reach: the
// unused space of its index records, and of its own MFT record, where the index root
// once reached. Each becomes a deleted entry of that folder with the sizes and times
// of the index entry; saving reads the record it names only while that record is
// still the file's.
#include <algorithm>

#include "base/WorkerControl.h"
#include "fs/ntfs/ntfs.h"

namespace quillon {

namespace {

constexpr std::size_t kIndexLimit = 64u << 20;  // the most of one folder's index read for its slack
constexpr std::uint32_t kDefaultIndexBlock = 4096;
constexpr std::uint8_t kDosNameSpace = 2;

// NTFS counts a record's sequence number up as it frees the record, skipping 0.
std::uint16_t sequenceOnceFreed(std::uint16_t sequence) {
    return sequence == 0xFFFF ? 1 : static_cast<std::uint16_t>(sequence + 1);
}

}  // namespace

void ntfs::addIndexSlackNames() {
    if (recoveryMode == RecoveryMode::Deep) return;
    for (std::int64_t folder = 0; folder < slotCount && !context.control.checkpoint(); ++folder) {
        if (!entryAt(folder).isDirectory() || !entryAt(folder).inUse() || !entryAt(folder).hasName) continue;
        const std::vector<NtfsIndexEntry> found = indexSlackOf(folder);
        if (found.empty()) continue;
        // What the folder lists already: each name with the slot of its record.
        std::vector<std::pair<std::u16string, std::int64_t>> listed;
        RecordRef last = kNoRecord;
        for (const RecordRef child : children(folder)) {
            listed.emplace_back(name(child), contentSlot(child));
            last = child;
        }
        for (const NtfsIndexEntry& slack : found) {
            // A reference to no record of this MFT is as good as lost: the bytes of an
            // end entry can read as one.
            const std::int64_t record = slack.recordNumber == NtfsIndexEntry::kUnknownRecord
                                            ? -1
                                            : locateRecord(static_cast<std::int64_t>(slack.recordNumber));
            const bool lost = record < 0;
            // The short twin of a long name is no name of its own.
            if (slack.nameSpace == kDosNameSpace) continue;
            if (std::any_of(listed.begin(), listed.end(), [&](const auto& known) {
                    return known.first == slack.name && (lost || known.second == record);
                }))
                continue;
            listed.emplace_back(slack.name, record);
            NtfsEntry named;
            named.signature = NtfsMftRecord::kFileSignature;
            named.origin = NtfsEntry::Origin::IndexSlack;
            named.recordNumber = record;
            named.sequence = slack.sequence;
            named.parentIndex = folder;
            named.selfIndex = static_cast<std::int64_t>(entries.size());
            if (slack.fileAttributes & NtfsIndexEntry::kDirectoryFlag) named.kind = 'D';
            named.size = slack.realSize;
            named.contentSize = slack.realSize;
            named.created = slack.created;
            named.modified = slack.modified;
            named.accessed = slack.accessed;
            named.hasTimes = true;
            named.fileAttributes = static_cast<std::uint16_t>(slack.fileAttributes & 0xFFFF);
            setName(named, slack.name);
            entries.push_back(named);
            if (last == kNoRecord)
                entryAt(folder).firstChild = named.selfIndex;
            else
                entryAt(last).nextSibling = named.selfIndex;
            last = named.selfIndex;
        }
    }
}

// The entries left in the slack of a folder's MFT record and of every index record of
// its $INDEX_ALLOCATION (as the base record describes it), in that order.
std::vector<NtfsIndexEntry> ntfs::indexSlackOf(std::int64_t folder) {
    std::vector<std::uint8_t> bytes;
    if (!readSlot(folder, bytes)) return {};
    const ByteView view(bytes.data(), bytes.size());
    const NtfsMftRecord record = NtfsMftRecord::parse(view);
    if (!record.isFile()) return {};
    const auto folderNumber = static_cast<std::uint64_t>(folder);
    std::vector<NtfsIndexEntry> found = slackEntries(mftRecordSlack(view), folderNumber);
    std::uint32_t blockSize = kDefaultIndexBlock;
    NtfsDataStream stream;
    bool allocated = false;
    for (const NtfsAttribute& attribute : record.attributes) {
        if (attribute.type == ntfsType::kIndexRoot && !attribute.nonResident && attribute.value.has(8, 4)) {
            blockSize = attribute.value.le32(8);
        } else if (attribute.type == ntfsType::kIndexAllocation && attribute.nonResident && attribute.firstVcn == 0) {
            stream.runs = decodeRunList(attribute.runList, attribute.spanClusters());
            stream.realSize = std::min<std::uint64_t>(attribute.realSize, kIndexLimit);
            stream.validSize = attribute.initializedSize;
            allocated = true;
        }
    }
    if (!allocated || blockSize < 512 || blockSize > (1u << 16) || blockSize % 512 != 0) return found;
    MemorySink sink(kIndexLimit);
    NtfsStreamWriter(context.reader, effectiveClusterSize()).write(stream, sink);
    for (std::size_t at = 0; at + blockSize <= sink.bytes.size(); at += blockSize) {
        const std::span<std::uint8_t> block(sink.bytes.data() + at, blockSize);
        applyFixups(block);
        const auto more = slackEntries(indexRecordSlack(ByteView(block.data(), block.size())), folderNumber);
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

// A name from index slack is saved from the record it names only while that record
// is still the file's: free, with the sequence number the name carries or the one
// freeing the file left it. A record in use is listed under its own name already.
std::string ntfs::refusal(RecordRef record) {
    if (!isValidRecord(record)) return {};
    const NtfsEntry& entry = entryAt(record);
    if (entry.origin != NtfsEntry::Origin::IndexSlack || entry.isDirectory()) return {};
    const std::int64_t slot = contentSlot(record);
    std::vector<std::uint8_t> bytes;
    if (slot < 0 || !readSlot(slot, bytes))
        return "a name left in its folder's index whose MFT record is not known, not saved";
    const ByteView view(bytes.data(), bytes.size());
    const NtfsMftRecord current = NtfsMftRecord::parse(view);
    const std::uint16_t sequence = view.le16(0x10);
    if (current.isFile() && current.inUse()) return "its MFT record is in use under another name, not saved";
    if (!current.isFile() || (sequence != entry.sequence && sequence != sequenceOnceFreed(entry.sequence)))
        return "its MFT record was used again since, not saved";
    return {};
}

}  // namespace quillon
