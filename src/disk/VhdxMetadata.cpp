// The VHDX metadata region's table and the items this reader uses.
#include "disk/VhdxMetadata.h"

#include "base/NameCodec.h"

namespace quillon {

// Item identifiers that find compares against each table entry's itemId.
const Guid kVhdxFileParameters = *Guid::fromText("CAA16737-FA36-4D43-B3B6-33F0AA44E76B");
const Guid kVhdxVirtualDiskSize = *Guid::fromText("2FA54224-CD1B-4876-B211-5DBED83BF4B8");
const Guid kVhdxVirtualDiskId = *Guid::fromText("BECA12AB-B2E6-4523-93EF-C309E000C746");
const Guid kVhdxLogicalSectorSize = *Guid::fromText("8141BF1D-A96F-4709-BA47-F233A8FAAB5F");
const Guid kVhdxPhysicalSectorSize = *Guid::fromText("CDA348C7-445D-4471-9CC9-E9885251C556");
const Guid kVhdxParentLocator = *Guid::fromText("A8D35F2D-B30B-454D-ABF7-D3D84834AB0C");

std::optional<VhdxMetadataTable> VhdxMetadataTable::parse(ByteView bytes) {
    // The whole 64 KiB table must be present before any entry is read. That keeps every entry up
    // to the 2047 cap inside it: 32 + 2047 × 32 = 65536.
    if (!bytes.has(0, kSize) || !bytes.matches(0, "metadata")) return std::nullopt;
    const std::uint16_t count = bytes.le16(10);
    if (count > kMaxEntries) return std::nullopt;
    VhdxMetadataTable table;
    for (std::uint16_t i = 0; i < count; ++i) {
        const ByteView entry = bytes.sub(32 + i * kEntrySize, kEntrySize);
        // The required flag is bit 2 of the flags word at offset 24.
        table.entries.push_back({Guid::at(entry, 0), entry.le32(16), entry.le32(20), (entry.le32(24) & 4) != 0});
    }
    return table;
}

// A linear search that returns the first match, so a later duplicate itemId is never seen. Returns
// null when the item is absent.
const VhdxMetadataEntry* VhdxMetadataTable::find(const Guid& item) const {
    for (const VhdxMetadataEntry& entry : entries)
        if (entry.itemId == item) return &entry;
    return nullptr;
}

// Header: the locator type (16), reserved (2), the key-value count (2); then entries
// of key offset (4), value offset (4), key length (2), value length (2), with offsets
// from the item's start and lengths in bytes.
std::optional<VhdxParentLocator> VhdxParentLocator::parse(ByteView bytes) {
    if (!bytes.has(0, kHeaderSize)) return std::nullopt;
    VhdxParentLocator locator;
    locator.locatorType = Guid::at(bytes, 0);
    const std::uint16_t count = bytes.le16(18);
    // Rejects a count whose entries would not fit after the 20-byte header, which keeps the entry
    // views below inside `bytes`.
    if (count > (bytes.size() - kHeaderSize) / kEntrySize) return std::nullopt;
    const auto text = [&bytes](std::uint32_t offset, std::uint16_t length) -> std::optional<std::string> {
        // A key or value of odd byte length, or one running past the item, fails the whole locator
        // rather than only that entry.
        if (length % 2 != 0 || !bytes.has(offset, length)) return std::nullopt;
        return utf16ToUtf8(bytes.utf16le(offset, length / 2));
    };
    for (std::uint16_t i = 0; i < count; ++i) {
        const ByteView entry = bytes.sub(kHeaderSize + i * kEntrySize, kEntrySize);
        const auto key = text(entry.le32(0), entry.le16(8));
        const auto value = text(entry.le32(4), entry.le16(10));
        if (!key || !value) return std::nullopt;
        locator.entries.emplace_back(*key, *value);
    }
    return locator;
}

// The first matching key wins. A missing key and an empty value both give an empty string.
std::string VhdxParentLocator::value(const std::string& key) const {
    for (const auto& [name, text] : entries)
        if (name == key) return text;
    return {};
}

}  // namespace quillon
