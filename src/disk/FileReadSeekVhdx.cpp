// Reader of VHDX images. The BAT interleaves one sector bitmap entry after every
// chunk ratio payload entries; a payload block is wholly in the file, wholly
// elsewhere (zeros, or a differencing image's parent), or, in a differencing image,
// present sector by sector as its chunk's bitmap says. BAT pages and bitmap pages
// are cached, so a sequential read loads each once.
#include "disk/FileReadSeekVhdx.h"

#include <algorithm>
#include <array>
#include <bit>

#include "disk/ParentPaths.h"

namespace quillon {

namespace {

// BAT entries keep a file offset in whole MiB in their bits from 20 up, so `entry >> 20` times
// this constant is a byte position.
constexpr std::uint64_t kMegabyte = 1 << 20;
// Entries per cached BAT page, 32 KiB of table per load; the last page of the table may hold
// fewer.
constexpr std::uint64_t kBatPageEntries = 4096;
// Bytes per cached bitmap page, 32768 sector bits; pages are keyed by their file offset.
constexpr std::uint64_t kBitmapPageBytes = 4096;

}  // namespace

// Both header slots are read, and a slot that fails to parse is skipped. A strictly higher
// sequence number wins, so on a tie the first slot stays. Example: sequence 7 at the first slot
// and 9 at the second gives the second.
std::optional<VhdxHeader> currentVhdxHeader(const SectorSource& file) {
    std::optional<VhdxHeader> current;
    std::array<std::uint8_t, VhdxHeader::kSize> bytes{};
    for (const std::int64_t offset : {VhdxHeader::kFirstOffset, VhdxHeader::kSecondOffset}) {
        file.fill(offset, bytes.data(), bytes.size());
        const auto header = VhdxHeader::parse(ByteView(bytes.data(), bytes.size()));
        if (header && (!current || header->sequenceNumber > current->sequenceNumber)) current = header;
    }
    return current;
}

FileReadSeekVhdx::FileReadSeekVhdx(WorkerHost* host) : LayeredReader(host) {}

FileReadSeekVhdx::~FileReadSeekVhdx() = default;

// All state from an earlier image is dropped first, so a reopened reader keeps no cached pages,
// overlay or parent from before.
bool FileReadSeekVhdx::open(const std::filesystem::path& path) {
    closeParent();
    overlay.reset();
    batPages.clear();
    bitmapPages.clear();
    replayedLogEntries = 0;
    if (!openFile(path, true)) return false;

    std::array<std::uint8_t, kVhdxSignature.size()> identifier{};
    file.fill(0, identifier.data(), identifier.size());
    if (!looksLikeVhdx(ByteView(identifier.data(), identifier.size())))
        return refuse(path, "it does not start with the VHDX file identifier");
    const auto current = currentVhdxHeader(file);
    if (!current) return refuse(path, "neither of its two headers is intact");
    header = *current;

    // The log holds metadata writes made before a crash: the tables are only right
    // with them, so they are read through the replayed log from here on.
    if (!header.logGuid.isZero()) {
        // If the replay leaves nothing to apply, the overlay is dropped. `image()` then reads the
        // file itself, and `stored` passes no overlay with its mappings.
        overlay = std::make_unique<VhdxLogOverlay>(file);
        replayedLogEntries = overlay->replay(header.logOffset, header.logLength, header.logGuid);
        if (overlay->empty()) overlay.reset();
    }
    std::string problem;
    std::optional<VhdxParentLocator> locator;
    // Regions come first because they give the metadata offset. `locator` is only filled when the
    // parameters name a parent.
    if (!readRegions(problem) || !readMetadata(problem, locator)) return refuse(path, problem);
    diskSectorCount = sectorsFromBytes(virtualSize);
    // `openVhdxParent` has already set `refusal` and called `refuse`, so this returns at once.
    if (parameters.hasParent && !openVhdxParent(path, *locator)) return false;
    seek(0, 0);
    return true;
}

// Regions other than the BAT and the metadata may be skipped unless marked required.
bool FileReadSeekVhdx::readRegions(std::string& problem) {
    // The copies are tried in order and the first intact one is used; their sequence numbers are
    // not compared.
    std::vector<std::uint8_t> bytes(VhdxRegionTable::kSize);
    std::optional<VhdxRegionTable> table;
    for (const std::int64_t offset : {VhdxRegionTable::kFirstOffset, VhdxRegionTable::kSecondOffset}) {
        file.fill(offset, bytes.data(), bytes.size());
        table = VhdxRegionTable::parse(ByteView(bytes.data(), bytes.size()));
        if (table) break;
    }
    if (!table) {
        problem = "neither copy of its region table is intact";
        return false;
    }
    bool haveBat = false;
    bool haveMetadata = false;
    // A later region with the same id overwrites the earlier offset. An unknown region stops the
    // open only when it is marked required.
    for (const VhdxRegion& region : table->regions) {
        if (region.id == kVhdxBatRegion) {
            batOffset = region.fileOffset;
            batLength = region.length;
            haveBat = true;
        } else if (region.id == kVhdxMetadataRegion) {
            metadataOffset = region.fileOffset;
            metadataLength = region.length;
            haveMetadata = true;
        } else if (region.required) {
            problem = "it needs a region of a kind not known here ({" + region.id.text() + "})";
            return false;
        }
    }
    if (!haveBat || !haveMetadata) {
        problem = haveBat ? "its region table lists no metadata region" : "its region table lists no block allocation table";
        return false;
    }
    // The region must hold at least the metadata table header, and offset plus length must end
    // inside the file.
    if (metadataLength < VhdxMetadataTable::kSize || !fitsInFile(metadataOffset, metadataLength, fileLength)) {
        problem = "its metadata region does not lie in the file";
        return false;
    }
    return true;
}

// Reads go through `image()`, so metadata written in the replayed log is seen.
bool FileReadSeekVhdx::readMetadata(std::string& problem, std::optional<VhdxParentLocator>& locator) {
    std::vector<std::uint8_t> bytes(VhdxMetadataTable::kSize);
    image().fill(static_cast<std::int64_t>(metadataOffset), bytes.data(), bytes.size());
    const auto table = VhdxMetadataTable::parse(ByteView(bytes.data(), bytes.size()));
    if (!table) {
        problem = "its metadata table is damaged";
        return false;
    }
    // A required item whose id is not in this list refuses the image. An unknown optional item is
    // ignored.
    const Guid known[] = {kVhdxFileParameters, kVhdxVirtualDiskSize, kVhdxVirtualDiskId, kVhdxLogicalSectorSize,
                          kVhdxPhysicalSectorSize, kVhdxParentLocator};
    for (const VhdxMetadataEntry& entry : table->entries) {
        if (entry.isRequired && std::find(std::begin(known), std::end(known), entry.itemId) == std::end(known)) {
            problem = "it needs a metadata item of a kind not known here ({" + entry.itemId.text() + "})";
            return false;
        }
    }
    // An item's bytes, empty when it is missing or lies outside the region.
    const auto item = [&](const Guid& id) {
        std::vector<std::uint8_t> data;
        const VhdxMetadataEntry* entry = table->find(id);
        // Item offsets are relative to the region. They must start past the table, stay within 1
        // MiB, and end inside `metadataLength`; otherwise the item reads as empty.
        if (!entry || entry->length > kMaxItemBytes || entry->offset < VhdxMetadataTable::kSize ||
            !fitsInFile(entry->offset, entry->length, metadataLength))
            return data;
        data.resize(entry->length);
        image().fill(static_cast<std::int64_t>(metadataOffset + entry->offset), data.data(), data.size());
        return data;
    };
    // The first four bytes of the item, little-endian.
    const auto read32 = [&](const Guid& id) {
        const auto data = item(id);
        return ByteView(data.data(), data.size()).le32(0);
    };

    const auto fileParameters = item(kVhdxFileParameters);
    const auto decoded = VhdxFileParameters::parse(ByteView(fileParameters.data(), fileParameters.size()));
    // The block size must be a power of two from 1 MiB to 256 MiB. The divisions in `mapSector`
    // rely on this.
    if (!decoded || !std::has_single_bit(decoded->blockSize) || decoded->blockSize < kMegabyte ||
        decoded->blockSize > 256 * kMegabyte) {
        problem = "its block size is missing or not usable";
        return false;
    }
    parameters = *decoded;
    const auto size = item(kVhdxVirtualDiskSize);
    virtualSize = ByteView(size.data(), size.size()).le64(0);
    logicalSector = read32(kVhdxLogicalSectorSize);
    physicalSector = read32(kVhdxPhysicalSectorSize);
    // Zero, or more than `kMaxSectors` 512-byte sectors, is refused. `diskSectorCount` is derived
    // from this value.
    if (virtualSize == 0 || virtualSize > static_cast<std::uint64_t>(kMaxSectors) * kSectorSize) {
        problem = "its virtual disk size of " + std::to_string(virtualSize) + " bytes is not usable";
        return false;
    }
    if (logicalSector != 512 && logicalSector != 4096) {
        problem = "its logical sector size of " + std::to_string(logicalSector) + " bytes is not usable";
        return false;
    }
    // Payload blocks per chunk. Example: 512-byte logical sectors give a 4 GiB chunk, and 32 MiB
    // blocks give 128. A chunk is at least 4 GiB and a block at most 256 MiB, so the ratio is at
    // least 16 and never 0.
    chunkRatio = kChunkSectors * logicalSector / parameters.blockSize;
    if (parameters.hasParent) {
        const auto data = item(kVhdxParentLocator);
        locator = VhdxParentLocator::parse(ByteView(data.data(), data.size()));
        if (!locator) {
            problem = "it is a differencing image without a readable parent locator";
            return false;
        }
    }
    return true;
}

// The first candidate that is a VHDX whose data write GUID is the one the child's
// parent_linkage (or parent_linkage2) names is the parent; it may be a child itself.
bool FileReadSeekVhdx::openVhdxParent(const std::filesystem::path& path, const VhdxParentLocator& locator) {
    // A linkage that is absent or unparsable leaves the optional empty, and the check below then
    // accepts any VHDX.
    const auto linkage = Guid::fromText(locator.value("parent_linkage"));
    const auto linkage2 = Guid::fromText(locator.value("parent_linkage2"));
    const std::filesystem::path relative = foreignPath(locator.value("relative_path"));
    const std::filesystem::path absolute = foreignPath(locator.value("absolute_win32_path"));
    const std::filesystem::path volume = foreignPath(locator.value("volume_path"));
    // Places are collected relative to the child's directory from the recorded relative and
    // absolute paths, plus the bare file names of all three.
    ParentPlaces places(path.parent_path());
    places.addRelative(relative);
    places.addAbsolute(absolute);
    for (const auto* recorded : {&relative, &absolute, &volume}) places.addName(*recorded);

    ParentSearch search;
    search.candidates = places.inOrder();
    // The name shown is taken from the first recorded path that has a file name, relative before
    // absolute before volume.
    for (const auto* recorded : {&relative, &absolute, &volume})
        if (search.parentName.empty()) search.parentName = recorded->filename().string();
    if (search.parentName.empty()) search.parentName = "its parent";
    search.pointer = "its parent locator points";
    search.identity = "data write GUID";
    // Each candidate is opened on its own and its current header is read. A file without an intact
    // header is not an image.
    search.check = [&](const std::filesystem::path& candidate) {
        ImageFile candidateFile;
        if (!candidateFile.open(candidate)) return Candidate::NotAnImage;
        const auto found = currentVhdxHeader(candidateFile);
        if (!found) return Candidate::NotAnImage;
        // An image that recorded no linkage accepts the first parent found.
        if (!linkage || found->dataWriteGuid == *linkage || (linkage2 && found->dataWriteGuid == *linkage2))
            return Candidate::TheParent;
        return Candidate::AnotherImage;
    };
    // The parent is a full VHDX reader, so a differencing parent opens its own parent in turn.
    search.make = [this](const std::filesystem::path&) -> std::unique_ptr<readWriteInterface> {
        return std::make_unique<FileReadSeekVhdx>(host);
    };
    std::string problem;
    if (openParent(path, search, problem)) return true;
    // `refuse` resets the state and abandons the open; its wrapped message is then replaced by the
    // search's own message.
    refuse(path, problem);
    refusal = problem;  // a missing parent is no damage of this file: the message stands alone
    return false;
}

// Clears the overlay, the parent and both caches so that a failed open keeps nothing of this file,
// and returns what `abandonOpen` gives.
bool FileReadSeekVhdx::refuse(const std::filesystem::path& path, const std::string& problem) {
    refusal = path.string() + " cannot be read as a VHDX image: " + problem + ".";
    overlay.reset();
    closeParent();
    batPages.clear();
    bitmapPages.clear();
    return abandonOpen();
}

std::string FileReadSeekVhdx::formatName() const {
    if (parameters.hasParent) return "VHDX (differencing)";
    return parameters.leaveBlocksAllocated ? "VHDX (fixed)" : "VHDX (dynamic)";
}

// The block size is always listed. The physical sector size is listed only when the item was read,
// and the log only when the header names one.
std::vector<ImageDetail> FileReadSeekVhdx::details() const {
    std::vector<ImageDetail> details{{"Block size", std::to_string(parameters.blockSize) + " bytes"}};
    if (physicalSector != 0) details.push_back({"Physical sector size", std::to_string(physicalSector) + " bytes"});
    if (!header.logGuid.isZero())
        details.push_back({"Log", replayedLogEntries > 0 ? std::to_string(replayedLogEntries) +
                                                               " entries not yet applied, replayed in memory"
                                                         : "not applied, but it holds no entry to replay"});
    return details;
}

const SectorSource& FileReadSeekVhdx::image() const {
    if (overlay) return *overlay;
    return file;
}

// Past the table this returns 0, which is `kNotPresent`. Example: index 5000 is page 1, slot 904.
// The last page is cut to the entries left, which is never 0, since `index` is below `batLength /
// 8`.
std::uint64_t FileReadSeekVhdx::batEntry(std::uint64_t index) const {
    if (index >= batLength / 8) return 0;
    const BatPage& page = batPages.get(index / kBatPageEntries, [this](std::uint64_t key) {
        const std::uint64_t first = key * kBatPageEntries;
        const std::uint64_t count = std::min<std::uint64_t>(kBatPageEntries, batLength / 8 - first);
        std::vector<std::uint8_t> bytes(count * 8);
        image().fill(static_cast<std::int64_t>(batOffset + first * 8), bytes.data(), bytes.size());
        const ByteView view(bytes.data(), bytes.size());
        BatPage entries(count);
        for (std::uint64_t i = 0; i < count; ++i) entries[i] = view.le64(i * 8);
        return entries;
    });
    return page[index % kBatPageEntries];
}

// The page key is the file offset of the 4 KiB page that holds the byte. Example: bit 40000 is
// byte 5000, so the page is at `bitmapOffset + 4096`, byte 904, bit 0. A short read leaves the
// page empty, which gives -1.
int FileReadSeekVhdx::bitmapBit(std::uint64_t bitmapOffset, std::uint64_t bit) const {
    const std::uint64_t byte = bit / 8;
    const BitmapPage& page = bitmapPages.get(bitmapOffset + byte / kBitmapPageBytes * kBitmapPageBytes,
                                             [this](std::uint64_t key) {
                                                 BitmapPage bytes(kBitmapPageBytes);
                                                 if (!image().fill(static_cast<std::int64_t>(key), bytes.data(), bytes.size()))
                                                     bytes.clear();
                                                 return bytes;
                                             });
    if (page.empty()) return -1;
    return (page[byte % kBitmapPageBytes] >> (bit % 8)) & 1;
}

// The guard keeps `offsetMb` MiB plus `within` inside int64. `within` is below the block size of
// at most 256 MiB, which is the headroom reserved here.
SectorMapping FileReadSeekVhdx::stored(std::uint64_t offsetMb, std::uint64_t within, std::int64_t run) const {
    if (offsetMb > static_cast<std::uint64_t>(INT64_MAX) / kMegabyte - 256) return SectorMapping::lost(run);
    const auto position = static_cast<std::int64_t>(offsetMb * kMegabyte + within);
    // The overlay goes with the mapping, so data sectors rewritten by the log read as replayed.
    return SectorMapping::allocated(position, run, overlay ? overlay.get() : nullptr);
}

// The run goes to the end of the block and is capped at the end of the disk. Example: 32 MiB
// blocks (65536 sectors), sector 70000 is block 1, 4464 sectors in, run 61072.
SectorMapping FileReadSeekVhdx::mapSector(std::int64_t sector) const {
    if (sector >= diskSectorCount) return SectorMapping::beyond();
    const std::uint64_t byte = static_cast<std::uint64_t>(sector) * kSectorSize;
    const std::uint64_t block = byte / parameters.blockSize;
    const std::uint64_t within = byte % parameters.blockSize;
    const std::int64_t run = std::min(static_cast<std::int64_t>((parameters.blockSize - within) / kSectorSize),
                                      diskSectorCount - sector);
    // After every `chunkRatio` payload entries comes one bitmap entry. Example: ratio 128, block
    // 200 is in chunk 1, so its entry is 201.
    const std::uint64_t entry = batEntry(block + block / chunkRatio);
    // The low three bits are the state and the bits from 20 up are the MiB offset.
    switch (entry & 7) {
        case kFullyPresent:
            return stored(entry >> 20, within, run);
        case kPartiallyPresent:
            return mapPartial(sector, block, entry >> 20, run);
        case kZero:
            // Zeros whatever a parent holds.
            return parent ? SectorMapping::zeros(run) : SectorMapping::unallocated(run);
        default:
            // Not present, undefined, unmapped or a reserved state: this file does not
            // hold the block.
            return parent ? mapFromParent(sector, run) : SectorMapping::unallocated(run);
    }
}

// Bit i of a chunk's bitmap, least significant bit first, is the chunk's logical
// sector i; with 4096-byte logical sectors one bit covers eight of ours.
SectorMapping FileReadSeekVhdx::mapPartial(std::int64_t sector, std::uint64_t block, std::uint64_t offsetMb,
                                           std::int64_t run) const {
    // The chunk's bitmap entry follows its last payload entry. Example: chunk 1 with ratio 128 is
    // at 1·129 + 128 = 257.
    const std::uint64_t chunk = block / chunkRatio;
    const std::uint64_t bitmapEntry = batEntry(chunk * (chunkRatio + 1) + chunkRatio);
    const std::uint64_t bitmapMb = bitmapEntry >> 20;
    // The entry must say the bitmap is present, and its 1 MiB block must fit below INT64_MAX;
    // otherwise the sectors are lost.
    if ((bitmapEntry & 7) != kSectorBitmapPresent || bitmapMb > static_cast<std::uint64_t>(INT64_MAX) / kMegabyte - 1)
        return SectorMapping::lost(run);
    const std::uint64_t bitmapOffset = bitmapMb * kMegabyte;
    const std::uint64_t byte = static_cast<std::uint64_t>(sector) * kSectorSize;
    // The number of the logical sector holding our sector. Modulo `kChunkSectors` it is the bit's
    // position in the chunk's bitmap.
    const std::uint64_t first = byte / logicalSector;
    const int here = bitmapBit(bitmapOffset, first % kChunkSectors);
    if (here < 0) return SectorMapping::lost(run);
    // Logical sectors from `first` to the end of the run that share its bit.
    const std::uint64_t lead = byte % logicalSector;
    const std::uint64_t logicalLeft = (static_cast<std::uint64_t>(run) * kSectorSize + lead + logicalSector - 1) / logicalSector;
    std::uint64_t same = 1;
    while (same < logicalLeft && bitmapBit(bitmapOffset, (first + same) % kChunkSectors) == here) ++same;
    // The run ends at the last logical sector that shares the bit, converted back to our 512-byte
    // sectors.
    const std::int64_t sameRun =
        std::min(run, static_cast<std::int64_t>((same * logicalSector - lead) / kSectorSize));
    // The sector's byte offset inside the block locates it within the stored payload block.
    if (here) return stored(offsetMb, byte % parameters.blockSize, sameRun);
    return parent ? mapFromParent(sector, sameRun) : SectorMapping::unallocated(sameRun);
}

}  // namespace quillon
