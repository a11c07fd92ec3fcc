// Reader of flat raw disk images (.img, .dd, .raw): the file is the disk.
#include "disk/FileReadSeekRaw.h"

namespace quillon {

bool FileReadSeekRaw::open(const std::filesystem::path& path) {
    if (!openFile(path)) return false;
    // A partial last sector is not part of the disk.
    diskSectorCount = fileLength / kSectorSize;
    seek(0, 0);
    return true;
}

SectorMapping FileReadSeekRaw::mapSector(std::int64_t sector) const {
    if (sector >= diskSectorCount) return SectorMapping::beyond();
    return SectorMapping::allocated(sector * kSectorSize, diskSectorCount - sector);
}

}  // namespace quillon
