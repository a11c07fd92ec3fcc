// The sector walk shared by every image format: each 512-byte sector of the virtual
// disk is mapped afresh to a place in the image file, to zeros, or to nothing.
#pragma once

#include <cstdint>

#include "disk/ImageFile.h"
#include "disk/SectorSource.h"
#include "disk/readWriteInterface.h"

namespace quillon {

struct SectorMapping {
    enum class Kind { Beyond, Unallocated, Allocated };
    Kind kind = Kind::Beyond;
    // Allocated: where the sector starts in the image file (or in `source`).
    std::int64_t filePosition = 0;
    // How many sectors from this one on map the same way, contiguously (at least 1
    // unless Beyond). Lets a read fetch a whole run with one system call.
    std::int64_t runSectors = 0;
    // Allocated: where the bytes live when not in the reader's own image file. It must
    // live as long as the reader.
    const SectorSource* source = nullptr;

    static SectorMapping beyond() { return {}; }
    static SectorMapping unallocated(std::int64_t run) { return {Kind::Unallocated, 0, run}; }
    static SectorMapping allocated(std::int64_t position, std::int64_t run, const SectorSource* source = nullptr) {
        return {Kind::Allocated, position, run, source};
    }
    // Stored sectors that cannot be delivered: zeros, and the read fails.
    static SectorMapping lost(std::int64_t run) { return allocated(0, run, &lostSectors()); }
    // Sectors stored as zeros without their bytes.
    static SectorMapping zeros(std::int64_t run) { return allocated(0, run, &zeroSectors()); }
};

class SectorMappedReader : public readWriteInterface {
public:
    using readWriteInterface::readWriteInterface;

    bool read(void* buffer, std::uint32_t length) override;
    bool seek(std::int64_t offset, std::int32_t origin) override;
    std::int64_t unstoredSectorsAt(std::int64_t sector) const override;

    // The offset most recently passed to seek, advanced by 512 per sector read.
    std::int64_t currentOffset = 0;

protected:
    // Maps one absolute sector of the virtual disk.
    virtual SectorMapping mapSector(std::int64_t sector) const = 0;
    // Bytes of the image file past this point are not disk data (a trailing footer).
    virtual std::int64_t dataEnd() const { return file.size(); }
    // Whether a seek keeps the offset's byte remainder inside the sector instead of
    // starting at the sector's first byte.
    virtual bool keepsByteRemainder() const { return false; }

    // Opens the image file afresh with no mapping yet and sets fileLength; tells the
    // host when the file cannot be opened, unless `quiet`.
    bool openFile(const std::filesystem::path& path, bool quiet = false);
    // Closes the image after a refusal found while opening; returns false.
    bool abandonOpen();

    ImageFile file;

private:
    // Maps volumeBase + offset without touching currentOffset; false when beyond.
    bool reposition(std::int64_t offset);
    // Reads from the image file, clipped at dataEnd(), or from the mapping's source;
    // what cannot be read is zeroed.
    bool readFile(std::int64_t position, char* out, std::size_t count);

    // Emulates the handle's file position: set by a mapped seek, advanced by reads.
    std::int64_t filePosition = 0;
    // Where filePosition points: null for the image file itself.
    const SectorSource* source = nullptr;
    // Sectors left in the current mapping's run, counting the current one.
    std::int64_t runLeft = 0;
    // False after a seek beyond the image's table; such sectors read as zeros and fail.
    bool mapped = false;
};

}  // namespace quillon
