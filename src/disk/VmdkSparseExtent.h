// A VMDK sparse extent: grains found through a grain directory and grain tables,
// stored as they are or (stream-optimized images) each compressed on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/ImageFile.h"
#include "disk/Inflater.h"
#include "disk/TableCache.h"
#include "disk/VmdkExtent.h"
#include "disk/VmdkSparseHeader.h"

namespace quillon {

class VmdkSparseExtent : public VmdkExtent, private WholeUnitSource {
public:
    // Grains larger than this (32 MiB) are not inflated.
    static constexpr std::uint64_t kMaxGrainSectors = 65536;
    // Tables larger than this (64 MiB) are damage: producers write 512 entries.
    static constexpr std::uint32_t kMaxTableEntries = 1 << 24;

    // Reads the header (or, when the directory lies at the end, the footer copy of
    // it) and the grain directory; null, with the reason in `problem`, when they
    // cannot be used. `file` must outlive the extent.
    static std::unique_ptr<VmdkSparseExtent> load(const ImageFile& file, std::string& problem);

    SectorMapping map(std::int64_t sector) const override;
    bool showsParent() const override { return true; }

    // The descriptor embedded in the extent, if any, as text.
    std::string embeddedDescriptor() const;

    const VmdkSparseHeader& header() const { return sparse; }
    // Entry i is the sector of grain table i, or 0 when that table does not exist.
    const std::vector<std::uint32_t>& directory() const { return grainDirectory; }

private:
    using GrainTable = std::vector<std::uint32_t>;

    VmdkSparseExtent(const ImageFile& file, const VmdkSparseHeader& header);
    bool loadDirectory(std::string& problem);
    // The grain table that covers `sector`; empty when it lies beyond the file.
    const GrainTable* tableFor(std::int64_t sector, std::int64_t& runToTableEnd) const;
    GrainTable readTable(std::uint64_t tableSector) const;

    // The grain-table entry of the grain holding `sector`: 0 when no table covers
    // it, nullopt when its table cannot be read.
    std::optional<std::uint32_t> grainEntry(std::int64_t sector) const;

    // A compressed grain (the source's units are grains, by byte offset inside the
    // extent), padded with zeros; false (and zeros) when it is damaged or lost.
    bool decode(std::int64_t grain, std::uint8_t* out) const override;
    // Bytes produced into `out` by the grain stored at `grainSector`, or -1.
    std::int64_t inflateStored(std::uint32_t grainSector, std::uint8_t* out) const;

    const ImageFile& file;
    VmdkSparseHeader sparse;
    std::int64_t grainSectors = 0;
    std::int64_t sectorsPerTable = 0;
    std::vector<std::uint32_t> grainDirectory;
    mutable TableCache<GrainTable> tables;

    mutable std::vector<std::uint8_t> compressed;
    mutable Inflater inflater;
};

}  // namespace quillon
