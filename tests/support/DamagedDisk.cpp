// Fixture disks damaged the way users meet them.
#include "support/DamagedDisk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "disk/openImage.h"
#include "base/NameCodec.h"
#include "results/SaveDriver.h"
#include "support/FixtureImage.h"
#include "volumes/Partition.h"

namespace quillon::test {

// Copies the fixture into a sparse raw disk, writing only chunks with a nonzero byte, so unstored
// and zero ranges stay holes.
TempDisk rawCopyOf(const std::string& fixtureName) {
    RecordingHost host;
    const auto reader = openImage(fixture(fixtureName), host);
    EXPECT_TRUE(reader) << fixtureName;
    // If the image does not open, the failure is recorded, the count is 0, the loop never runs and
    // an empty disk comes back.
    const std::int64_t sectors = reader ? reader->diskSectorCount : 0;
    TempDisk disk = TempDisk::sparse(sectors * kSectorSize);
    constexpr std::int64_t kChunkSectors = 2048;
    std::vector<std::uint8_t> chunk(kChunkSectors * kSectorSize);
    for (std::int64_t sector = 0; sector < sectors;) {
        // Runs the image does not store are skipped whole and read back as zeros from the sparse
        // file.
        const std::int64_t unstored = reader->unstoredSectorsAt(sector);
        if (unstored > 0) {
            sector += unstored;
            continue;
        }
        // The last chunk may be shorter than 2048 sectors.
        const std::int64_t count = std::min(kChunkSectors, sectors - sector);
        const auto bytes = static_cast<std::size_t>(count * kSectorSize);
        reader->seek(sector * kSectorSize, 0);
        reader->read(chunk.data(), static_cast<std::uint32_t>(bytes));
        // Only the bytes read are checked; leftovers from a longer earlier chunk are ignored.
        if (std::any_of(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(bytes),
                        [](std::uint8_t b) { return b != 0; }))
            disk.write(sector * kSectorSize, chunk.data(), bytes);
        sector += count;
    }
    return disk;
}

void zeroBytes(TempDisk& disk, std::int64_t offset, std::int64_t bytes) {
    // Overwrites the range with explicit zeros, unlike the holes left above.
    disk.write(offset, std::vector<std::uint8_t>(static_cast<std::size_t>(bytes), 0));
}

// Each step, opening, the partition scan, choosing row `index` and preparing an engine, records a
// failure and returns nullptr if it fails.
std::unique_ptr<ParsedVolume> prepareVolume(const std::filesystem::path& image, int index,
                                            const std::string& fileSystem) {
    auto prepared = std::make_unique<ParsedVolume>();
    prepared->reader = openImage(image, prepared->host);
    if (!prepared->reader) {
        ADD_FAILURE() << "cannot open " << image;
        return nullptr;
    }
    std::vector<VolumeInfo> rows;
    Partition(*prepared->reader, prepared->host).standardScan(rows);
    if (index >= static_cast<int>(rows.size())) {
        ADD_FAILURE() << "no volume " << index << " in " << image;
        return nullptr;
    }
    VolumeInfo volume = rows[static_cast<std::size_t>(index)];
    // The index becomes the volume number and the name "Volume N" its items are shown under.
    volume.volumeNumber = std::to_string(index);
    // A non-empty `fileSystem` overrides what the scan detected.
    if (!fileSystem.empty()) volume.fileSystem = fileSystem;
    if (!prepared->prepare(*prepared->reader, prepared->host, volume, u"Volume " + utf8ToUtf16(volume.volumeNumber))) {
        ADD_FAILURE() << "no engine for " << volume.fileSystem;
        return nullptr;
    }
    return prepared;
}

void saveEverything(ParsedVolume& volume, const std::filesystem::path& output) {
    // Checking the volume item selects everything below it for saving.
    volume.tree.setCheck(volume.engine->volumeItem, true);
    SaveDriver(*volume.engine, volume.control, volume.host).saveChecked(volume.tree, output);
}

// Counts the listed files whose saved copy in `output` has the expected SHA-256; a missing copy
// counts only towards the total.
Share sameFiles(const std::string& expectList, const std::filesystem::path& output) {
    Share share;
    for (const ExpectedFile& file : expectedFiles(expectList)) {
        ++share.total;
        if (sha256Of(output / file.path) == file.sha) ++share.same;
    }
    return share;
}

}  // namespace quillon::test
