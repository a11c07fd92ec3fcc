// The on-disk headers of an LVM2 physical volume.
#include "volumes/LvmLabel.h"

namespace quillon {

namespace {

constexpr std::size_t kAreaBytes = 16;
constexpr std::size_t kRawLocationBytes = 24;
constexpr std::size_t kMostLocations = 8;
constexpr std::uint32_t kLocationIgnored = 1;

// A list of {offset, size} pairs ended by a zero offset; `at` moves past the end mark.
std::optional<std::vector<LvmArea>> readAreas(ByteView sector, std::size_t& at) {
    std::vector<LvmArea> areas;
    for (;;) {
        if (!sector.has(at, kAreaBytes) || areas.size() > LvmLabel::kMostAreas) return std::nullopt;
        const LvmArea area{sector.le64(at), sector.le64(at + 8)};
        at += kAreaBytes;
        if (area.offset == 0) return areas;
        areas.push_back(area);
    }
}

}  // namespace

std::optional<LvmLabel> LvmLabel::parse(ByteView sector, std::int64_t sectorNumber) {
    // 0 "LABELONE", 8 the label's own sector, 16 checksum, 20 the header's offset,
    // 24 the type "LVM2 001".
    if (!sector.matches(0, "LABELONE") || !sector.matches(24, "LVM2 001")) return std::nullopt;
    if (sector.le64(8) != static_cast<std::uint64_t>(sectorNumber)) return std::nullopt;
    std::size_t at = sector.le32(20);
    // The physical-volume header: 0 id (32 characters), 32 device size, 40 the data
    // areas, then the metadata areas, each list ended by a zero entry.
    if (at < 32 || !sector.has(at, 40)) return std::nullopt;
    LvmLabel label;
    label.pvId = std::string(sector.bytes(at, 32));
    label.deviceBytes = sector.le64(at + 32);
    at += 40;
    auto data = readAreas(sector, at);
    auto metadata = data ? readAreas(sector, at) : std::nullopt;
    if (!metadata) return std::nullopt;
    label.dataAreas = std::move(*data);
    label.metadataAreas = std::move(*metadata);
    return label;
}

std::optional<LvmMetadataAreaHeader> LvmMetadataAreaHeader::parse(ByteView sector) {
    // 0 checksum, 4 magic, 20 version (1), 24 start, 32 size, 40 the raw locations
    // {offset, size, checksum, flags}, ended by a zero offset.
    if (!sector.matches(4, " LVM2 x[5A%r0N*>") || sector.le32(20) != 1) return std::nullopt;
    LvmMetadataAreaHeader header;
    header.start = sector.le64(24);
    header.size = sector.le64(32);
    if (header.size <= kHeaderBytes) return std::nullopt;
    for (std::size_t at = 40; header.locations.size() < kMostLocations; at += kRawLocationBytes) {
        if (!sector.has(at, kRawLocationBytes)) return std::nullopt;
        const LvmRawLocation location{sector.le64(at), sector.le64(at + 8),
                                      (sector.le32(at + 20) & kLocationIgnored) != 0};
        if (location.offset == 0) break;
        header.locations.push_back(location);
    }
    return header;
}

}  // namespace quillon
