// The sector walk shared by every image format.
#include "disk/SectorMappedReader.h"

#include <algorithm>
#include <cstring>

namespace quillon {

bool SectorMappedReader::seek(std::int64_t offset, std::int32_t origin) {
    if (origin != 0) return false;
    currentOffset = offset;
    return reposition(offset);
}

std::int64_t SectorMappedReader::unstoredSectorsAt(std::int64_t sector) const {
    const SectorMapping mapping = mapSector(sector);
    return mapping.kind == SectorMapping::Kind::Unallocated ? std::max<std::int64_t>(mapping.runSectors, 0) : 0;
}

bool SectorMappedReader::reposition(std::int64_t offset) {
    std::int64_t absolute = 0;
    if (__builtin_add_overflow(volumeBase, offset, &absolute) || absolute < 0) {
        mapped = false;
        return false;
    }
    // The sector holding the offset is mapped; its byte remainder is dropped unless
    // the format keeps it.
    const SectorMapping mapping = mapSector(absolute / kSectorSize);
    if (mapping.kind == SectorMapping::Kind::Beyond || mapping.runSectors < 1) {
        mapped = false;
        return false;
    }
    mapped = true;
    runLeft = mapping.runSectors;
    if (mapping.kind == SectorMapping::Kind::Unallocated) {
        sectorAllocated = false;
    } else {
        sectorAllocated = true;
        source = mapping.source;
        filePosition = mapping.filePosition + (keepsByteRemainder() ? absolute % kSectorSize : 0);
    }
    return true;
}

bool SectorMappedReader::readFile(std::int64_t position, char* out, std::size_t count) {
    if (source) return source->fill(position, out, count);
    const std::int64_t end = dataEnd();
    std::size_t got = 0;
    if (position >= 0 && position < end) {
        const auto available = static_cast<std::size_t>(std::min<std::int64_t>(end - position, count));
        got = file.readAt(position, out, available);
    }
    std::memset(out + got, 0, count - got);
    return got == count;
}

// Each sector is mapped afresh, as if every sector were read on its own after a seek
// to it; a run of sectors that map contiguously is fetched with one read. A sector
// beyond the table or outside the file reads as zeros and makes the read fail, and
// the walk goes on with the next sector's own mapping.
bool SectorMappedReader::read(void* buffer, std::uint32_t length) {
    auto* out = static_cast<char*>(buffer);
    std::int64_t sectorsLeft = length / kSectorSize;
    const std::size_t tail = length % kSectorSize;
    bool ok = true;

    while (sectorsLeft > 0) {
        const std::int64_t run = mapped ? std::min(runLeft, sectorsLeft) : 1;
        const auto bytes = static_cast<std::size_t>(run * kSectorSize);
        if (!mapped) {
            std::memset(out, 0, bytes);
            ok = false;
        } else if (!sectorAllocated) {
            std::memset(out, 0, bytes);
            sectorAllocated = true;
        } else {
            if (!readFile(filePosition, out, bytes)) ok = false;
            filePosition += static_cast<std::int64_t>(bytes);
        }
        out += bytes;
        sectorsLeft -= run;
        // The position after the last sector is still mapped, so that a following
        // read continues there; its failure only matters if a sector follows.
        std::int64_t next = 0;
        if (__builtin_add_overflow(currentOffset, static_cast<std::int64_t>(bytes), &next)) {
            mapped = false;
        } else {
            currentOffset = next;
            reposition(currentOffset);
        }
    }

    if (tail > 0) {
        if (!mapped) {
            std::memset(out, 0, tail);
            ok = false;
        } else if (!sectorAllocated) {
            std::memset(out, 0, tail);
        } else {
            if (!readFile(filePosition, out, tail)) ok = false;
            filePosition += static_cast<std::int64_t>(tail);
        }
    }
    return ok;
}

bool SectorMappedReader::openFile(const std::filesystem::path& path, bool quiet) {
    currentOffset = 0;
    filePosition = 0;
    source = nullptr;
    runLeft = 0;
    mapped = false;
    sectorAllocated = true;
    fileLength = 0;
    diskSectorCount = 0;
    refusal.clear();
    if (!file.open(path)) {
        if (quiet) refusal = "Cannot open " + path.string() + ": " + file.lastError() + ".";
        else tell("Invalid handle.");
        return false;
    }
    fileLength = file.size();
    return true;
}

bool SectorMappedReader::abandonOpen() {
    file.close();
    fileLength = 0;
    diskSectorCount = 0;
    mapped = false;
    return false;
}

}  // namespace quillon
