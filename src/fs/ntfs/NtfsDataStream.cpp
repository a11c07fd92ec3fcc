// A file's content as NTFS stores it, written out to a sink.
#include "fs/ntfs/NtfsDataStream.h"

#include <algorithm>
#include <cstring>

#include "disk/readWriteInterface.h"
#include "fs/ExtentCopy.h"
#include "fs/ntfs/Lznt1.h"

namespace quillon {

namespace {

// The clusters of a run list one by one: a number, or -1 for a sparse cluster.
class ClusterCursor {
public:
    explicit ClusterCursor(const std::vector<DataRun>& runs) : runs(runs) {}

    bool next(std::int64_t& cluster) {
        while (run < runs.size() && within >= runs[run].clusterCount) {
            ++run;
            within = 0;
        }
        if (run == runs.size()) return false;
        const DataRun& current = runs[run];
        cluster = current.sparse ? -1 : current.startCluster + static_cast<std::int64_t>(within);
        ++within;
        return true;
    }

private:
    const std::vector<DataRun>& runs;
    std::size_t run = 0;
    std::uint64_t within = 0;
};

}  // namespace

bool NtfsStreamWriter::write(const NtfsDataStream& stream, ByteSink& sink) {
    if (stream.resident) return sink.write(stream.residentBytes.data(), stream.residentBytes.size());
    // Clusters per unit, kept in 16 bits: an exponent of 16 or more makes no unit at
    // all, and such content is written as it lies.
    const unsigned exponent = stream.unitExponent % 32;
    const std::uint64_t unitClusters = exponent < 16 ? std::uint64_t{1} << exponent : 0;
    // Units beyond 64 MiB are no unit NTFS writes: such content is written as it lies.
    const bool plausibleUnit = unitClusters > 0 && unitClusters * static_cast<std::uint64_t>(clusterSize) <= (64u << 20);
    if (stream.compressed && plausibleUnit) return writeCompressed(stream, unitClusters, sink);
    return writePlain(stream, sink);
}

void NtfsStreamWriter::readClusters(std::int64_t cluster, std::uint64_t count, std::uint8_t* out) {
    const std::uint64_t bytes = count * static_cast<std::uint64_t>(clusterSize);
    std::memset(out, 0, bytes);
    std::int64_t position = 0;
    if (cluster < 0 || __builtin_mul_overflow(cluster, clusterSize, &position)) return;
    if (reader.seek(position, 0)) reader.read(out, static_cast<std::uint32_t>(bytes));
}

// Sparse runs, and clusters that cannot be read, come out as zeros so that every
// byte after them stays at its place in the file.
bool NtfsStreamWriter::writePlain(const NtfsDataStream& stream, ByteSink& sink) {
    const auto cluster = static_cast<std::uint64_t>(clusterSize);
    std::vector<ByteExtent> extents;
    for (const DataRun& run : stream.runs) {
        const std::uint64_t runBytes = run.clusterCount > UINT64_MAX / cluster ? UINT64_MAX : run.clusterCount * cluster;
        std::int64_t position = ByteExtent::kHole;
        if (!run.sparse && (run.startCluster < 0 || __builtin_mul_overflow(run.startCluster, clusterSize, &position)))
            position = ByteExtent::kHole;
        appendExtent(extents, position, runBytes);
    }
    const std::uint64_t valid = std::min(stream.validSize, stream.realSize);
    const ExtentCopy copy = copyExtents(reader, extents, valid, sink);
    // Extents that end before the valid data leave the rest unwritten, as before.
    if (!copy.accepted || copy.copied < valid) return copy.accepted;
    return sink.writeZeros(stream.realSize - valid);
}

// A unit whose last cluster is sparse holds compressed data in its first clusters;
// one whose last cluster is allocated was stored raw; one with no cluster at all is
// zeros. A trailing partial unit is not written.
bool NtfsStreamWriter::writeCompressed(const NtfsDataStream& stream, std::uint64_t unitClusters, ByteSink& sink) {
    const auto cluster = static_cast<std::uint64_t>(clusterSize);
    const std::uint64_t unitBytes = unitClusters * cluster;
    std::vector<std::int64_t> numbers(unitClusters);
    std::vector<std::uint8_t> unit(unitBytes);
    std::vector<std::uint8_t> output(unitBytes);
    ClusterCursor cursor(stream.runs);
    std::uint64_t written = 0;
    while (written < stream.realSize) {
        std::uint64_t filled = 0;
        while (filled < unitClusters && cursor.next(numbers[filled])) ++filled;
        if (filled < unitClusters) break;

        std::uint64_t lastAllocated = 0;  // 1-based
        for (std::uint64_t k = 0; k < unitClusters; ++k)
            if (numbers[k] >= 0) lastAllocated = k + 1;
        // Read the unit's allocated clusters, one read per contiguous stretch.
        std::memset(unit.data(), 0, unit.size());
        for (std::uint64_t k = 0; k < lastAllocated;) {
            std::uint64_t stretch = 1;
            while (numbers[k] >= 0 && k + stretch < lastAllocated && numbers[k + stretch] == numbers[k] + static_cast<std::int64_t>(stretch))
                ++stretch;
            if (numbers[k] >= 0) readClusters(numbers[k], stretch, unit.data() + k * cluster);
            k += stretch;
        }

        std::uint8_t* yield = unit.data();
        std::uint64_t yieldSize = unitBytes;
        if (lastAllocated == 0) {
            std::memset(output.data(), 0, output.size());
            yield = output.data();
        } else if (lastAllocated < unitClusters) {
            yieldSize = decompressLznt1(ByteView(unit.data(), lastAllocated * cluster), output);
            yield = output.data();
        }
        const std::uint64_t piece = std::min(yieldSize, stream.realSize - written);
        // Past the valid data the unit reads as zeros, whatever it decompresses to.
        if (written + piece > stream.validSize) {
            const std::uint64_t keep = stream.validSize > written ? stream.validSize - written : 0;
            std::memset(yield + keep, 0, piece - keep);
        }
        if (!sink.write(yield, piece)) return false;
        written += piece;
    }
    return true;
}

}  // namespace quillon
