// NTFS Advanced mode: $MFT records searched for on the whole volume, and the parse
// along the runs of the one the user chose, with the cluster size the user chose.
#include "fs/ntfs/ntfs.h"

#include <algorithm>
#include <deque>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "disk/VolumeScan.h"

namespace quillon {

namespace {

// $Boot is record 7: a real $MFT record has it seven records after itself.
constexpr std::size_t kBootDistance = 7;
// Sectors per cluster the screen offers, in its order.
const std::vector<std::string> kClusterChoices{"8", "4", "2", "16", "32", "64"};
// The most a choice can mean: clusters of 2 MiB.
constexpr std::int64_t kLargestChoice = 4096;

struct FoundRecord {
    std::int64_t offset = 0;
    std::u16string name;
    bool taken = false;
};

// The cluster size the boot sector states, else the one the other paths assume.
std::int64_t statedClusterSize(const NtfsBootSector& boot) {
    const std::int64_t stated = boot.clusterSize();
    return stated > 0 ? stated : ntfs::kDefaultClusterSize;
}

// "$MFT", but not "$MFTMirr": the fifth character is not 'M'.
bool namesMft(const std::u16string& name) {
    return name.rfind(u"$MFT", 0) == 0 && (name.size() < 5 || name[4] != u'M');
}

}  // namespace

// Every 512-byte step of the volume that begins a record is decoded for its name. A
// record is offered when "$Boot" is found seven records after it. Where the $MFT's
// own record is gone, its copy at the head of the mirror still names the MFT's runs:
// such a copy is offered too, once no record already offered names the same runs.
std::int64_t ntfs::findMftEntries(std::int64_t limit) {
    clusterSize = statedClusterSize(boot);
    mftLocated = false;
    mftPosition = 0;
    foundMftEntries.clear();
    const std::int64_t size = listedVolumeBytes();
    if (size <= 0) return 0;
    const std::int64_t chunks = size / kScanChunk;
    context.host.progressRange(0, chunks);

    std::deque<FoundRecord> recent;
    std::vector<std::vector<DataRun>> offeredRuns;
    std::int64_t recordsFound = 0;
    const auto offer = [&](FoundRecord& found, bool onlyNewRuns) {
        std::vector<DataRun> runs = readRunList(found.offset, ntfsType::kData);
        if (onlyNewRuns &&
            (runs.empty() || std::find(offeredRuns.begin(), offeredRuns.end(), runs) != offeredRuns.end()))
            return;
        found.taken = true;
        NtfsEntry entry;
        entry.signature = NtfsMftRecord::kFileSignature;
        entry.recordOffset = found.offset;
        entry.selfIndex = static_cast<std::int64_t>(foundMftEntries.size());
        foundMftEntries.push_back(entry);
        offeredRuns.push_back(std::move(runs));
        context.host.status("MFT ENTRY " + std::to_string(recordsFound) + " Found.Parsing it ...");
    };
    const auto mirrorCopy = [&](FoundRecord& found) {
        if (!found.taken && found.name == u"$MFT") offer(found, true);
    };

    std::vector<std::uint8_t> record;
    std::int64_t nextStep = 0;
    VolumeScan scan(context.reader, size, kScanChunk, static_cast<std::size_t>(recordSize));
    scan.run([&](const ScanChunk& chunk) {
        if (!foundMftEntries.empty() && static_cast<std::int64_t>(foundMftEntries.size()) >= limit) return false;
        if (context.control.checkpoint()) {
            context.control.answerStop();
            return false;
        }
        context.host.progressPosition(chunk.index);
        for (auto step = static_cast<std::size_t>(std::max<std::int64_t>(nextStep - chunk.offset, 0));
             step < chunk.examined;) {
            if (!NtfsMftRecord::looksLikeHeader(chunk.bytes.sub(step, kSectorSize))) {
                step += kSectorSize;
                continue;
            }
            // A record at the volume's very end is cut there.
            record.assign(static_cast<std::size_t>(recordSize), 0);
            const std::size_t available = std::min(record.size(), chunk.bytes.size() - step);
            std::copy_n(chunk.bytes.data() + step, available, record.begin());
            applyFixups(record);
            ++recordsFound;
            recent.push_back({chunk.offset + static_cast<std::int64_t>(step),
                              NtfsMftRecord::parse(ByteView(record.data(), record.size())).fileName()});
            if (recent.size() == kBootDistance + 1) {
                if (recent.back().name.rfind(u"$Boot", 0) == 0 && namesMft(recent.front().name) &&
                    !recent.front().taken)
                    offer(recent.front(), false);
                mirrorCopy(recent.front());
                recent.pop_front();
            }
            step += static_cast<std::size_t>(std::max<std::int64_t>(recordSize, 2 * kSectorSize));
            nextStep = chunk.offset + static_cast<std::int64_t>(step);
        }
        return true;
    });
    for (FoundRecord& found : recent)
        if (static_cast<std::int64_t>(foundMftEntries.size()) < limit) mirrorCopy(found);
    context.host.progressPosition(chunks);
    return static_cast<std::int64_t>(foundMftEntries.size());
}

bool ntfs::useFoundMftEntry(std::int64_t index) {
    if (!validChoice(index, foundMftEntries.size())) return false;
    mftRuns = readRunList(foundMftEntries[static_cast<std::size_t>(index)].recordOffset, ntfsType::kData);
    mftLocated = !mftRuns.empty();
    return mftLocated;
}

AdvancedOffer ntfs::findStructures(std::int64_t limit) {
    attachVolume();
    readBootSector();
    recordSize = boot.hasNtfsName ? boot.recordSize() : NtfsBootSector::kDefaultRecordSize;
    findMftEntries(advancedSearchLimit(limit));
    AdvancedOffer offer;
    offer.kind = kind();
    offer.entryLabel = "MFT_ENTRY:";
    for (const NtfsEntry& entry : foundMftEntries) offer.entryPositions.push_back(entry.recordOffset);
    offer.sectorsPerCluster = kClusterChoices;
    return offer;
}

void ntfs::adoptOffer(const AdvancedOffer& offer) {
    foundMftEntries.clear();
    for (const std::int64_t position : offer.entryPositions) {
        NtfsEntry entry;
        entry.signature = NtfsMftRecord::kFileSignature;
        entry.recordOffset = position;
        entry.selfIndex = static_cast<std::int64_t>(foundMftEntries.size());
        foundMftEntries.push_back(entry);
    }
}

// The tables are emptied first, so the engine can parse again with another choice. A
// cluster choice that names no size (not a number, 0, or above 2 MiB) leaves the
// boot sector's, never an earlier run's.
bool ntfs::parseAdvanced() {
    attachVolume();
    restartTree();
    readBootSector();
    recoveryMode = RecoveryMode::Advanced;
    namePool.clear();
    entries.clear();
    mftRuns.clear();
    mftLocated = false;
    recordSize = boot.hasNtfsName ? boot.recordSize() : NtfsBootSector::kDefaultRecordSize;
    useFoundMftEntry(advancedChoice.entry);
    clusterSize = statedClusterSize(boot);
    const auto sectors = choiceNumber(advancedChoice.sectorsPerCluster);
    if (sectors && *sectors > 0 && *sectors <= kLargestChoice) clusterSize = *sectors * kSectorSize;
    readMftRecords();
    buildEntries();
    return true;
}

}  // namespace quillon
