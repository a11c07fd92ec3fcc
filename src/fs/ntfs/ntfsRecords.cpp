// Decoding the record slots into entries: names and parents from $FILE_NAME, times from
// $STANDARD_INFORMATION, the content's size from the unnamed data stream.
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

// Each $FILE_NAME with a name names the entry (the last one wins); the first gives
// its parent.
void ntfs::decodeFileName(std::int64_t index, const NtfsAttribute& attribute) {
    const auto fileName = NtfsFileName::parse(attribute.value);
    if (!fileName) return;
    NtfsEntry& entry = entryAt(index);
    if (fileName->isDirectory()) entry.kind = 'D';
    if (!fileName->name) return;
    if (!entry.hasName) entry.parentIndex = fileName->parentRecord;
    setName(entry, *fileName->name);
    entry.size = fileName->allocatedSize;
    entry.fileAttributes = static_cast<std::uint16_t>(fileName->flags & 0xFFFF);
}

}  // namespace quillon
