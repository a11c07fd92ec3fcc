// A VMDK sparse extent: grain directory → grain table → grain. Tables are cached, so
// a sequential read loads each once; compressed grains are inflated one at a time.
#include "disk/VmdkSparseExtent.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quillon {

namespace {

constexpr std::size_t kTableCacheBytes = 4 << 20;
constexpr std::int64_t kMaxDescriptorBytes = 1 << 20;

std::optional<VmdkSparseHeader> headerAt(const ImageFile& file, std::int64_t position) {
    std::array<std::uint8_t, VmdkSparseHeader::kSize> bytes{};
    if (position < 0 || file.readAt(position, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    return VmdkSparseHeader::parse(ByteView(bytes.data(), bytes.size()));
}

std::vector<std::uint32_t> le32Entries(const std::vector<std::uint8_t>& bytes) {
    const ByteView view(bytes.data(), bytes.size());
    std::vector<std::uint32_t> entries(bytes.size() / 4);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = view.le32(i * 4);
    return entries;
}

// Whether `count` bytes from sector `sector` on lie inside the file.
bool sectorSpanFits(const ImageFile& file, std::uint64_t sector, std::uint64_t count) {
    const auto size = static_cast<std::uint64_t>(file.size());
    return sector <= size / kSectorSize && count <= size - sector * kSectorSize;
}

}  // namespace

VmdkSparseExtent::VmdkSparseExtent(const ImageFile& file, const VmdkSparseHeader& header)
    : WholeUnitSource(static_cast<std::size_t>(header.grainSize) * kSectorSize),
      file(file),
      sparse(header),
      grainSectors(static_cast<std::int64_t>(header.grainSize)),
      sectorsPerTable(grainSectors * header.entriesPerTable),
      tables(std::max<std::size_t>(2, kTableCacheBytes / (std::size_t{header.entriesPerTable} * 4))) {}

std::unique_ptr<VmdkSparseExtent> VmdkSparseExtent::load(const ImageFile& file, std::string& problem) {
    auto header = headerAt(file, 0);
    if (!header) {
        problem = "it has no sparse-extent header";
        return nullptr;
    }
    if (header->directorySector() == VmdkSparseHeader::kDirectoryAtEnd) {
        // The footer: a copy of the header, in the sector before the end-of-stream marker.
        header = headerAt(file, file.size() - 2 * kSectorSize);
        if (!header || header->directorySector() == VmdkSparseHeader::kDirectoryAtEnd) {
            problem = "its grain directory is said to lie at the end, but there is no footer saying where";
            return nullptr;
        }
    }
    if (header->grainSize == 0 || header->grainSize > kMaxGrainSectors) {
        problem = "its grain size of " + std::to_string(header->grainSize) + " sectors is not usable";
        return nullptr;
    }
    if (header->entriesPerTable == 0 || header->entriesPerTable > kMaxTableEntries ||
        std::uint64_t{header->entriesPerTable} * 4 > static_cast<std::uint64_t>(file.size())) {
        problem = "its grain tables of " + std::to_string(header->entriesPerTable) + " entries cannot be in the file";
        return nullptr;
    }
    if (header->compressed() && header->compressAlgorithm != VmdkSparseHeader::kDeflate) {
        problem = "its grains are compressed by an unknown method (" + std::to_string(header->compressAlgorithm) + ")";
        return nullptr;
    }
    if (header->capacity > static_cast<std::uint64_t>(kMaxSectors)) {
        problem = "its capacity of " + std::to_string(header->capacity) + " sectors is not usable";
        return nullptr;
    }
    std::unique_ptr<VmdkSparseExtent> extent(new VmdkSparseExtent(file, *header));
    if (!extent->loadDirectory(problem)) return nullptr;
    return extent;
}

bool VmdkSparseExtent::loadDirectory(std::string& problem) {
    const auto perTable = static_cast<std::uint64_t>(sectorsPerTable);
    const std::uint64_t entries = (sparse.capacity + perTable - 1) / perTable;
    const std::uint64_t sector = sparse.directorySector();
    if (entries > 0 && (sector == 0 || !sectorSpanFits(file, sector, entries * 4))) {
        problem = "its grain directory of " + std::to_string(entries) + " entries at sector " + std::to_string(sector) +
                  " does not fit in the file";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries * 4));
    file.readAt(static_cast<std::int64_t>(sector) * kSectorSize, bytes.data(), bytes.size());
    grainDirectory = le32Entries(bytes);
    return true;
}

VmdkSparseExtent::GrainTable VmdkSparseExtent::readTable(std::uint64_t tableSector) const {
    const std::uint64_t bytes = std::uint64_t{sparse.entriesPerTable} * 4;
    if (!sectorSpanFits(file, tableSector, bytes)) return {};
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
    if (file.readAt(static_cast<std::int64_t>(tableSector) * kSectorSize, raw.data(), raw.size()) != raw.size()) return {};
    return le32Entries(raw);
}

// Null when the table does not exist (its grains read as zeros); an empty table
// when it cannot be read.
const VmdkSparseExtent::GrainTable* VmdkSparseExtent::tableFor(std::int64_t sector, std::int64_t& runToTableEnd) const {
    const auto index = static_cast<std::uint64_t>(sector / sectorsPerTable);
    runToTableEnd = sectorsPerTable - sector % sectorsPerTable;
    // Sectors past the capacity belong to no table and read as zeros too.
    if (index >= grainDirectory.size()) {
        runToTableEnd = kMaxSectors - sector;
        return nullptr;
    }
    const std::uint32_t tableSector = grainDirectory[static_cast<std::size_t>(index)];
    if (tableSector == 0) return nullptr;
    return &tables.get(tableSector, [this](std::uint64_t key) { return readTable(key); });
}

SectorMapping VmdkSparseExtent::map(std::int64_t sector) const {
    std::int64_t toTableEnd = 0;
    const GrainTable* table = tableFor(sector, toTableEnd);
    if (!table) return SectorMapping::unallocated(toTableEnd);
    if (table->empty()) return SectorMapping::lost(toTableEnd);

    const std::int64_t inTable = sector % sectorsPerTable;
    auto grain = static_cast<std::size_t>(inTable / grainSectors);
    const std::int64_t intoGrain = inTable % grainSectors;
    std::int64_t run = grainSectors - intoGrain;
    const std::uint32_t entry = (*table)[grain];
    // Entry 0: the grain holds no data (a snapshot's parent holds it); entry 1: the
    // grain is zeros, whatever a parent holds.
    if (entry <= 1) {
        while (++grain < table->size() && (*table)[grain] == entry) run += grainSectors;
        return entry == 0 ? SectorMapping::unallocated(run) : SectorMapping::zeros(run);
    }
    if (sparse.compressed()) return SectorMapping::allocated(sector * kSectorSize, run, this);
    // Grains that follow one another in the file are read with one call.
    for (std::uint64_t next = std::uint64_t{entry} + grainSectors; ++grain < table->size() && (*table)[grain] == next;
         next += grainSectors)
        run += grainSectors;
    return SectorMapping::allocated((entry + intoGrain) * kSectorSize, run, &file);
}

std::optional<std::uint32_t> VmdkSparseExtent::grainEntry(std::int64_t sector) const {
    std::int64_t toTableEnd = 0;
    const GrainTable* table = tableFor(sector, toTableEnd);
    if (!table) return 0;
    if (table->empty()) return std::nullopt;
    return (*table)[static_cast<std::size_t>(sector % sectorsPerTable / grainSectors)];
}

bool VmdkSparseExtent::decode(std::int64_t grain, std::uint8_t* out) const {
    const auto length = static_cast<std::size_t>(grainSectors * kSectorSize);
    const auto entry = grainEntry(grain * grainSectors);
    const std::int64_t produced = !entry ? -1 : *entry <= 1 ? 0 : inflateStored(*entry, out);
    std::fill(out + std::max<std::int64_t>(produced, 0), out + length, 0);
    return produced >= 0;
}

// A compressed grain: a 12-byte marker (its first sector, the compressed length),
// then deflate data that inflates to at most one grain; a shorter result is padded
// with zeros (the last grain of a disk may be cut short).
std::int64_t VmdkSparseExtent::inflateStored(std::uint32_t grainSector, std::uint8_t* out) const {
    const auto length = static_cast<std::size_t>(grainSectors * kSectorSize);
    std::array<std::uint8_t, VmdkGrainMarker::kSize> head{};
    const std::int64_t start = std::int64_t{grainSector} * kSectorSize;
    if (file.readAt(start, head.data(), head.size()) != head.size()) return -1;
    const auto marker = *VmdkGrainMarker::parse(ByteView(head.data(), head.size()));
    // Deflate never grows data by much; a longer length is damage.
    if (marker.dataLength > 2 * length + 4096) return -1;
    compressed.resize(marker.dataLength);
    if (file.readAt(start + VmdkGrainMarker::kSize, compressed.data(), compressed.size()) != compressed.size()) return -1;
    return inflater.inflate(ByteView(compressed.data(), compressed.size()), out, length);
}

std::string VmdkSparseExtent::embeddedDescriptor() const {
    if (sparse.descriptorOffset == 0 || sparse.descriptorSize == 0 ||
        sparse.descriptorOffset >= static_cast<std::uint64_t>(file.size()) / kSectorSize)
        return {};
    const auto start = static_cast<std::int64_t>(sparse.descriptorOffset) * kSectorSize;
    const std::int64_t wanted = sparse.descriptorSize > static_cast<std::uint64_t>(kMaxDescriptorBytes / kSectorSize)
                                    ? kMaxDescriptorBytes
                                    : static_cast<std::int64_t>(sparse.descriptorSize) * kSectorSize;
    std::string text(static_cast<std::size_t>(std::min(wanted, file.size() - start)), '\0');
    text.resize(file.readAt(start, text.data(), text.size()));
    return text;
}

}  // namespace quillon
