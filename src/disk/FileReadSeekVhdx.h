// Reader of VHDX images: fixed, dynamic and differencing, with 512- or 4096-byte
// logical sectors, and a log left unreplayed by a crash replayed in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/LayeredReader.h"
#include "disk/TableCache.h"
#include "disk/VhdxHeader.h"
#include "disk/VhdxLog.h"
#include "disk/VhdxMetadata.h"

namespace quillon {

// The header in use: of the two intact copies, the one with the higher sequence
// number; nullopt when neither is intact.
std::optional<VhdxHeader> currentVhdxHeader(const SectorSource& file);

class FileReadSeekVhdx : public LayeredReader {
public:
    // The states of a payload block, in the low three bits of its BAT entry.
    enum BlockState : std::uint64_t {
        kNotPresent = 0,
        kUndefined = 1,
        kZero = 2,
        kUnmapped = 3,
        kFullyPresent = 6,
        kPartiallyPresent = 7,
    };
    static constexpr std::uint64_t kSectorBitmapPresent = 6;
    // One sector bitmap block describes this many logical sectors.
    static constexpr std::uint64_t kChunkSectors = std::uint64_t{1} << 23;
    // Metadata items longer than this (1 MiB) are damage.
    static constexpr std::uint32_t kMaxItemBytes = 1 << 20;

    explicit FileReadSeekVhdx(WorkerHost* host = nullptr);
    ~FileReadSeekVhdx() override;

    // Never tells the host; why it failed is in `refusal`.
    bool open(const std::filesystem::path& path) override;
    std::string formatName() const override;
    std::int64_t logicalSectorSize() const override { return logicalSector; }
    std::vector<ImageDetail> details() const override;

    VhdxHeader header;
    VhdxFileParameters parameters;
    std::uint64_t virtualSize = 0;
    std::uint32_t logicalSector = 512;
    std::uint32_t physicalSector = 0;
    // Entries of an unreplayed log applied over the reads.
    std::size_t replayedLogEntries = 0;

protected:
    SectorMapping mapSector(std::int64_t sector) const override;

private:
    using BatPage = std::vector<std::uint64_t>;
    using BitmapPage = std::vector<std::uint8_t>;

    bool readRegions(std::string& problem);
    bool readMetadata(std::string& problem, std::optional<VhdxParentLocator>& locator);
    bool openVhdxParent(const std::filesystem::path& path, const VhdxParentLocator& locator);
    bool refuse(const std::filesystem::path& path, const std::string& problem);

    // The file as it reads with the log replayed (or the file itself).
    const SectorSource& image() const;
    // BAT entry `index`; 0 (not present) past the table.
    std::uint64_t batEntry(std::uint64_t index) const;
    // Bit `bit` of the sector bitmap block at `bitmapOffset`; -1 when unreadable.
    int bitmapBit(std::uint64_t bitmapOffset, std::uint64_t bit) const;
    // Stored sectors at `offsetMb` MiB plus `within` bytes.
    SectorMapping stored(std::uint64_t offsetMb, std::uint64_t within, std::int64_t run) const;
    // A partially present block of a differencing image: sector by sector through the
    // bitmap of its chunk.
    SectorMapping mapPartial(std::int64_t sector, std::uint64_t block, std::uint64_t offsetMb, std::int64_t run) const;

    std::unique_ptr<VhdxLogOverlay> overlay;
    std::uint64_t batOffset = 0;
    std::uint32_t batLength = 0;
    std::uint64_t metadataOffset = 0;
    std::uint32_t metadataLength = 0;
    std::uint64_t chunkRatio = 1;
    mutable TableCache<BatPage> batPages{128};
    mutable TableCache<BitmapPage> bitmapPages{256};
};

}  // namespace quillon
