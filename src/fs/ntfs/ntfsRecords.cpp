// Decoding the record slots into entries: names and parents from $FILE_NAME, times from
// $STANDARD_INFORMATION, the content's size from the unnamed data stream.
#include <algorithm>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "fs/ntfs/NtfsFileName.h"
#include "fs/ntfs/NtfsStandardInformation.h"
#include "fs/ntfs/ntfs.h"

namespace quillon {

namespace {

constexpr std::int64_t kReadChunk = 1 << 20;

}  // namespace

// Reads the slots in large pieces wherever they lie one after another on the volume,
// decodes them in index order, then links each entry under its parent.
void ntfs::decodeRecords() {
    const auto count = static_cast<std::int64_t>(entries.size());
    slotCount = count;
    context.host.progressRange(0, count);
    extensionRecords.clear();
    furtherNames.clear();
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
    sizeStreamsInExtensions();
    addLinkEntries();
    linkEntries();
    addIndexSlackNames();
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
        } else if (attribute.type == ntfsType::kStandardInformation && !attribute.nonResident) {
            if (const auto info = NtfsStandardInformation::parse(attribute.value)) {
                entry.created = info->created;
                entry.modified = info->modified;
                entry.accessed = info->accessed;
                entry.hasTimes = true;
            }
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

// The first name of a record names its entry and places it, but a long name takes
// the place of a DOS name in the same folder (the two are one link). Any other name
// is a hard link, an entry of its own once every record is decoded; a deep scan
// places entries by scan order and keeps the first name alone.
void ntfs::decodeFileName(std::int64_t index, const NtfsAttribute& attribute) {
    const auto fileName = NtfsFileName::parse(attribute.value);
    if (!fileName) return;
    NtfsEntry& entry = entryAt(index);
    if (fileName->isDirectory()) entry.kind = 'D';
    if (!fileName->name) return;
    const bool sameFolder = entry.hasName && entry.parentIndex == fileName->parentRecord;
    if (!entry.hasName || (sameFolder && entry.dosName && !fileName->isDosOnly())) {
        nameEntry(entry, *fileName);
        return;
    }
    const bool sameLink = sameFolder && (fileName->isDosOnly() || nameOf(entry) == *fileName->name);
    if (!sameLink && recoveryMode != RecoveryMode::Deep) furtherNames.emplace_back(index, *fileName);
}

void ntfs::nameEntry(NtfsEntry& entry, const NtfsFileName& fileName) {
    entry.parentIndex = fileName.parentRecord;
    setName(entry, *fileName.name);
    entry.size = fileName.allocatedSize;
    entry.fileAttributes = static_cast<std::uint16_t>(fileName.flags & 0xFFFF);
    entry.dosName = fileName.isDosOnly();
}

// Every further name of a file record is listed as the record's own entry is, and
// reads the same record. A DOS name beside a long name in its folder, and a name
// given twice, add nothing.
void ntfs::addLinkEntries() {
    std::stable_sort(furtherNames.begin(), furtherNames.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto group = furtherNames.begin(); group != furtherNames.end();) {
        const std::int64_t index = group->first;
        const auto end = std::find_if(group, furtherNames.end(), [index](const auto& n) { return n.first != index; });
        const NtfsEntry& record = entryAt(index);
        const auto longNameIn = [&](std::int64_t parent) {
            if (record.parentIndex == parent && !record.dosName) return true;
            return std::any_of(group, end, [parent](const auto& n) {
                return n.second.parentRecord == parent && !n.second.isDosOnly();
            });
        };
        std::vector<std::pair<std::int64_t, std::u16string>> made;
        for (auto name = group; name != end; ++name) {
            const NtfsFileName& fileName = name->second;
            const std::pair key{fileName.parentRecord, *fileName.name};
            if (record.isDirectory() || (fileName.isDosOnly() && longNameIn(fileName.parentRecord)) ||
                std::find(made.begin(), made.end(), key) != made.end())
                continue;
            made.push_back(key);
            NtfsEntry link = record;
            link.origin = NtfsEntry::Origin::Link;
            link.recordNumber = index;
            link.selfIndex = static_cast<std::int64_t>(entries.size());
            link.firstChild = kNoRecord;
            link.nextSibling = kNoRecord;
            nameEntry(link, fileName);
            entries.push_back(link);
        }
        group = end;
    }
    furtherNames.clear();
}

}  // namespace quillon
