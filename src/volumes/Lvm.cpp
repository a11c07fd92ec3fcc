// LVM2: the logical volumes of a physical volume, listed as rows.
#include "volumes/Lvm.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "base/ByteView.h"
#include "base/WorkerHost.h"
#include "disk/SegmentMappedReader.h"
#include "volumes/LvmLabel.h"
#include "volumes/LvmMetadata.h"
#include "volumes/VolumeProbe.h"

namespace quillon {

namespace {

// Turns a sector count into whole megabytes, rounding down: 5000 sectors give 2.
constexpr std::int64_t kSectorsPerMegabyte = 2048;

// `count` bytes at a byte offset of the disk, read as whole sectors so that readers
// which position on sector starts give the same bytes; nullopt when unreadable.
std::optional<std::string> readBytes(readWriteInterface& reader, std::uint64_t offset, std::uint64_t count) {
    const std::uint64_t first = offset / kSectorSize;
    const std::uint64_t skip = offset % kSectorSize;
    // Rounds up to cover the skipped head plus count; if kSectorSize is 512, offset 1000 and count
    // 100 give first 1, skip 488 and 2 sectors.
    const std::uint64_t sectors = (skip + count + kSectorSize - 1) / kSectorSize;
    // A negative disk size counts as zero, so every read is refused.
    const auto diskSectors = static_cast<std::uint64_t>(std::max<std::int64_t>(reader.diskSectorCount, 0));
    // The size cap bounds the buffer; the end check is written as a subtraction so that first plus
    // sectors cannot overflow.
    if (count > LvmConfigSection::kLargestText + kSectorSize || first > diskSectors || sectors > diskSectors - first)
        return std::nullopt;
    std::string bytes(sectors * kSectorSize, '\0');
    // fileSystemOf leaves a volume base on a reader, so the base is reset here to make the seek
    // count from the disk's start.
    reader.volumeBase = 0;
    if (!reader.seek(static_cast<std::int64_t>(first) * kSectorSize, 0) ||
        !reader.read(bytes.data(), static_cast<std::uint32_t>(bytes.size())))
        return std::nullopt;
    // Drops the head before offset and the tail past count.
    return bytes.substr(skip, count);
}

std::optional<LvmLabel> findLabel(readWriteInterface& reader, std::int64_t startSector) {
    // Reads every candidate sector in one go; each is tried with its index, and the earliest
    // sector holding a label wins.
    const auto sectors = readBytes(reader, static_cast<std::uint64_t>(startSector) * kSectorSize,
                                   LvmLabel::kSectorsSearched * kSectorSize);
    if (!sectors) return std::nullopt;
    const ByteView view(sectors->data(), sectors->size());
    for (std::int64_t i = 0; i < LvmLabel::kSectorsSearched; ++i)
        if (auto label = LvmLabel::parse(view.sub(i * kSectorSize, kSectorSize), i)) return label;
    return std::nullopt;
}

// The current copy of the text in a metadata area's circular buffer: it may run past
// the buffer's end and go on right after the area's header.
std::optional<std::string> readMetadataText(readWriteInterface& reader, std::uint64_t volumeByte, const LvmArea& area) {
    std::uint64_t start = 0;
    // An area offset that would wrap past the 64-bit range gives nullopt rather than a wrong
    // position.
    if (__builtin_add_overflow(volumeByte, area.offset, &start)) return std::nullopt;
    const auto headerBytes = readBytes(reader, start, LvmMetadataAreaHeader::kHeaderBytes);
    if (!headerBytes) return std::nullopt;
    const auto header = LvmMetadataAreaHeader::parse(ByteView(headerBytes->data(), headerBytes->size()));
    // Only the first raw location is used; when there is none, or it is flagged ignored, the area
    // yields no text.
    if (!header || header->locations.empty() || header->locations.front().ignored) return std::nullopt;
    const LvmRawLocation& text = header->locations.front();
    const std::uint64_t buffer = header->size - LvmMetadataAreaHeader::kHeaderBytes;
    // The text must start inside the circular buffer, which begins after the header, and must fit
    // both the buffer and the largest size accepted.
    if (text.offset < LvmMetadataAreaHeader::kHeaderBytes || text.offset >= header->size || text.size == 0 ||
        text.size > buffer || text.size > LvmConfigSection::kLargestText)
        return std::nullopt;
    // With an area size of 10000, text.offset 9000 and text.size 2000, the first 1000 bytes come
    // from the end and the other 1000 from right after the header.
    const std::uint64_t firstPart = std::min(text.size, header->size - text.offset);
    auto bytes = readBytes(reader, start + text.offset, firstPart);
    if (!bytes) return std::nullopt;
    if (firstPart < text.size) {
        const auto rest = readBytes(reader, start + LvmMetadataAreaHeader::kHeaderBytes, text.size - firstPart);
        if (!rest) return std::nullopt;
        *bytes += *rest;
    }
    return bytes;
}

struct PhysicalVolumeRead {
    LvmLabel label;
    LvmVolumeGroup group;
};

// The label and the newest readable copy of the group's metadata.
std::optional<PhysicalVolumeRead> readPhysicalVolume(readWriteInterface& reader, std::int64_t startSector) {
    auto label = findLabel(reader, startSector);
    if (!label) return std::nullopt;
    std::optional<LvmVolumeGroup> newest;
    for (const LvmArea& area : label->metadataAreas) {
        const auto text = readMetadataText(reader, static_cast<std::uint64_t>(startSector) * kSectorSize, area);
        auto group = text ? LvmVolumeGroup::parse(*text) : std::nullopt;
        // Unreadable or unparsable areas are skipped; a higher sequence replaces the kept group,
        // and on a tie the earlier area stays.
        if (group && (!newest || group->sequence > newest->sequence)) newest = std::move(group);
    }
    if (!newest) return std::nullopt;
    return PhysicalVolumeRead{std::move(*label), std::move(*newest)};
}

// What a volume's first sectors hold, in the FILE_SYSTEM texts of the tables.
std::string fileSystemOf(readWriteInterface& volume, std::int64_t startSector) {
    std::string start(kProbeBytes, '\0');
    // The base makes seek 0 land on the volume's first sector, so the probe sees the volume's own
    // start.
    volume.volumeBase = startSector * kSectorSize;
    volume.seek(0, 0);
    volume.read(start.data(), static_cast<std::uint32_t>(start.size()));
    // The probe's kind is turned back into the same text the partition tables use, so fsKindOf can
    // read it later.
    return fileSystemText(probeVolume(ByteView(start.data(), start.size())).kind);
}

// Where the group's physical volumes start on the disk, by their names in the group:
// this one, and those of the rows listed before it.
std::map<std::string, std::int64_t> locatePhysicalVolumes(readWriteInterface& reader, const LvmVolumeGroup& group,
                                                          const LvmLabel& label, std::int64_t startSector,
                                                          const std::vector<VolumeInfo>& rows) {
    // Keyed by the dash-less physical volume id; this physical volume is always included.
    std::map<std::string, std::int64_t> idToStart{{withoutDashes(label.pvId), startSector}};
    for (const VolumeInfo& row : rows) {
        // Skips named rows (logical volumes already listed), this volume's own start and rows
        // without a start; every other row is searched for a label.
        if (!row.name.empty() || row.startSector == startSector || row.startSector < 0) continue;
        // emplace keeps the first start found for an id.
        if (const auto other = findLabel(reader, row.startSector)) idToStart.emplace(withoutDashes(other->pvId), row.startSector);
    }
    std::map<std::string, std::int64_t> located;
    for (const LvmPhysicalVolume& pv : group.physicalVolumes) {
        const auto found = idToStart.find(pv.id);
        // Keyed by name, since the group's stripes name their physical volumes; any physical
        // volume whose id was not found is left out.
        if (found != idToStart.end()) located.emplace(pv.name, found->second);
    }
    return located;
}

// The segment map of a logical volume, or why it cannot be read.
struct VolumeMap {
    std::vector<VolumeSegment> segments;
    std::string problem;
};

VolumeMap mapLogicalVolume(const LvmVolumeGroup& group, const LvmLogicalVolume& lv,
                           const std::map<std::string, std::int64_t>& located, std::int64_t diskSectors) {
    VolumeMap map;
    if (lv.damaged || lv.segments.empty()) return {{}, "damaged metadata"};
    // Any segment type other than "striped" becomes the problem text, so the row shows that type
    // as unsupported.
    for (const LvmSegment& segment : lv.segments)
        if (segment.type != "striped") return {{}, segment.type};
    if (group.isSnapshotStore(lv.name)) return {{}, "snapshot"};
    const std::int64_t extent = group.extentSectors;
    std::int64_t nextExtent = 0;
    for (const LvmSegment& segment : lv.segments) {
        const auto stripes = static_cast<std::int64_t>(segment.stripes.size());
        // Segments must follow on from extent 0 with no gap, and each needs at least one stripe
        // and an extent count that divides evenly among its stripes.
        if (segment.firstExtent != nextExtent || stripes == 0 || segment.extentCount % stripes != 0)
            return {{}, "damaged metadata"};
        VolumeSegment piece;
        // A single stripe keeps a stripe size of 0.
        piece.stripeSectors = stripes > 1 ? segment.stripeSectors : 0;
        // For example, with 8192-sector extents a segment starting at extent 100 and spanning 50
        // gets volumeSector 819200 and sectorCount 409600.
        if (__builtin_mul_overflow(segment.firstExtent, extent, &piece.volumeSector) ||
            __builtin_mul_overflow(segment.extentCount, extent, &piece.sectorCount) ||
            __builtin_add_overflow(nextExtent, segment.extentCount, &nextExtent))
            return {{}, "damaged metadata"};
        for (const LvmStripe& stripe : segment.stripes) {
            const LvmPhysicalVolume* pv = group.physicalVolume(stripe.physicalVolume);
            if (pv == nullptr) return {{}, "damaged metadata"};
            const auto start = located.find(pv->name);
            if (start == located.end()) return {{}, "missing PV"};
            std::int64_t lastExtent = 0;
            std::int64_t sector = 0;
            // Each stripe covers extentCount / stripes extents and must end within its physical
            // volume; its disk start is its first extent's sector plus the physical volume's
            // first-extent sector and its disk start.
            if (__builtin_add_overflow(stripe.firstExtent, segment.extentCount / stripes, &lastExtent) ||
                lastExtent > pv->extentCount || __builtin_mul_overflow(stripe.firstExtent, extent, &sector) ||
                __builtin_add_overflow(sector, pv->firstExtentSector, &sector) ||
                __builtin_add_overflow(sector, start->second, &sector))
                return {{}, "extents beyond the volume"};
            piece.stripeStarts.push_back(sector);
        }
        map.segments.push_back(std::move(piece));
    }
    // The assembled map is checked against the disk's sector count as a whole.
    if (!isSoundMap(map.segments, diskSectors)) return {{}, "extents beyond the disk"};
    return map;
}

VolumeInfo logicalVolumeRow(readWriteInterface& reader, const LvmVolumeGroup& group, const LvmLogicalVolume& lv,
                            const std::map<std::string, std::int64_t>& located, std::int64_t physicalStart,
                            WorkerHost& host) {
    VolumeInfo row;
    row.name = group.name + "/" + lv.name;
    std::int64_t extents = 0;
    for (const LvmSegment& segment : lv.segments)
        if (__builtin_add_overflow(extents, segment.extentCount, &extents)) extents = INT64_MAX;
    std::int64_t sectors = 0;
    if (__builtin_mul_overflow(extents, group.extentSectors, &sectors)) sectors = INT64_MAX;
    row.sizeText = std::to_string(sectors / kSectorsPerMegabyte) + "   MB";
    VolumeMap map = mapLogicalVolume(group, lv, located, reader.diskSectorCount);
    // An unreadable volume keeps the physical volume's start and no segments, so a later physical
    // volume of the group can replace the row.
    if (!map.problem.empty()) {
        row.fileSystem = map.problem + " (not supported)";
        row.startSector = physicalStart;
        host.status("logical volume " + row.name + ": " + map.problem + " is not supported...");
        return row;
    }
    // The row starts where the first segment's first stripe lies on the disk.
    row.startSector = map.segments.front().stripeStarts.front();
    SegmentMappedReader volume(reader, map.segments);
    row.fileSystem = fileSystemOf(volume, row.startSector);
    // The segments are moved only after the probe, since the mapped reader was built over them.
    row.segments = std::move(map.segments);
    host.status("found logical volume " + row.name + "...");
    return row;
}

}  // namespace

void appendLogicalVolumes(readWriteInterface& reader, const VolumeInfo& physicalVolume, std::vector<VolumeInfo>& rows,
                          WorkerHost& host) {
    // The row may be one of `rows`, which grows below.
    const std::int64_t startSector = physicalVolume.startSector;
    // Rejects negative starts and any start past half of kMaxSectors.
    if (startSector < 0 || startSector > kMaxSectors / 2) return;
    const auto read = readPhysicalVolume(reader, startSector);
    // Without a label or any readable group metadata, no rows are added.
    if (!read) return;
    const LvmVolumeGroup& group = read->group;
    const auto located = locatePhysicalVolumes(reader, group, read->label, startSector, rows);
    for (const LvmLogicalVolume& lv : group.logicalVolumes) {
        // Logical volumes not marked visible are never listed.
        if (!lv.visible) continue;
        // A volume of the group listed under an earlier physical volume stays where it
        // is; it is read now if it could not be read before.
        const std::string name = group.name + "/" + lv.name;
        const auto listed = std::find_if(rows.begin(), rows.end(), [&](const VolumeInfo& r) { return r.name == name; });
        // A row already read with a segment map is left as it is.
        if (listed != rows.end() && !listed->segments.empty()) continue;
        VolumeInfo row = logicalVolumeRow(reader, group, lv, located, startSector, host);
        // A new name is appended; a listed row whose map failed is replaced only when this read
        // produced segments, and otherwise the earlier row stays.
        if (listed == rows.end())
            rows.push_back(std::move(row));
        else if (!row.segments.empty())
            *listed = std::move(row);
    }
}

}  // namespace quillon
