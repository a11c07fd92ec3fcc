// The reader of one image file as a flat disk of 512-byte sectors.
#pragma once

#include <cstdint>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon {

class WorkerHost;

// One thing about an image that people are shown beside its format and size: a
// footer field, an acquisition detail ("Examiner name", "J. Doe").
struct ImageDetail {
    std::string label;
    std::string value;
};

// A hash of the whole virtual disk that the image recorded when it was made.
struct StoredHash {
    std::string algorithm;  // "MD5", "SHA1", "SHA256"
    std::string hex;        // lower case
};

constexpr std::int64_t kSectorSize = 512;
// The largest sector number whose byte offset still fits a signed 64-bit value.
constexpr std::int64_t kMaxSectors = INT64_MAX / kSectorSize;

// A byte count from an image header in whole sectors, capped so offsets cannot overflow.
constexpr std::int64_t sectorsFromBytes(std::uint64_t bytes) {
    const std::uint64_t sectors = bytes / kSectorSize;
    return sectors > static_cast<std::uint64_t>(kMaxSectors) ? kMaxSectors : static_cast<std::int64_t>(sectors);
}

class readWriteInterface {
public:
    explicit readWriteInterface(WorkerHost* host = nullptr) : host(host) {}
    virtual ~readWriteInterface() = default;
    readWriteInterface(const readWriteInterface&) = delete;
    readWriteInterface& operator=(const readWriteInterface&) = delete;

    // Opens the image read-only and loads its tables; refusals are told to the host.
    virtual bool open(const std::filesystem::path& path) = 0;
    // Reads `length` bytes at the current position (callers read whole sectors).
    virtual bool read(void* buffer, std::uint32_t length);
    // Positions at volumeBase + offset; origin 0 (from the start) is the only one used.
    virtual bool seek(std::int64_t offset, std::int32_t origin);

    // How many sectors from this absolute one on are known to read as zeros without
    // being stored (never-allocated blocks); 0 when unknown or stored.
    virtual std::int64_t unstoredSectorsAt(std::int64_t) const { return 0; }

    // A short name of the image format for people ("VHD (dynamic)", "raw", ...).
    virtual std::string formatName() const = 0;
    // The sector size the image itself uses; the disk is presented in 512-byte
    // sectors whatever it is.
    virtual std::int64_t logicalSectorSize() const { return kSectorSize; }
    // The image this one reads through for what it does not hold (a differencing
    // image's parent, a backing file), opened with it; null when there is none.
    virtual const readWriteInterface* parentImage() const { return nullptr; }
    virtual std::filesystem::path parentImagePath() const { return {}; }
    // The parents' paths, the nearest first.
    std::vector<std::filesystem::path> parentChain() const;
    // What else the image says about itself, in the order to show it.
    virtual std::vector<ImageDetail> details() const { return {}; }
    // The disk's hashes the image recorded; see verifyStoredHashes.
    virtual std::vector<StoredHash> storedHashes() const { return {}; }

    // Added to every offset given to seek: engines address their volume from its start.
    std::int64_t volumeBase = 0;
    // Size of the image file in bytes, set by open.
    std::int64_t fileLength = 0;
    // Whether the sector at the current position lies in an allocated block.
    bool sectorAllocated = true;
    // Size of the virtual disk in sectors, set by open from the image's own size field.
    std::int64_t diskSectorCount = 0;
    // Why the last open failed, from readers that refuse without telling the host
    // (an implausible VDI header, any VMDK failure); empty otherwise.
    std::string refusal;

protected:
    void tell(const std::string& text) const;

    WorkerHost* host = nullptr;
};

}  // namespace quillon
