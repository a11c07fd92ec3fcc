// Throughput of the image readers against plain pread of the same disk bytes, and of
// the deep volume scan against the reader alone.
//
//   quillon_bench reader IMAGE DISK.raw      1 MiB reads through the image's reader
//                                            (any format openImage knows) vs pread
//   quillon_bench peer IMAGE COMMAND...      the same reads vs a peer's run of
//                                            COMMAND (a shell command) on the image
//   quillon_bench deepscan DISK.vhd          the deep scan's MB/s vs the reader's
//   quillon_bench content DISK.vhd PATH...   MB/s of each file's content written to
//                                            nothing (decoding and reading, no writing)
//   quillon_bench searches DISK.vhd          the advanced-input searches ($MFT records,
//                                            FAT tables, heap starts) over the whole
//                                            disk as one volume vs the reader's MB/s
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/WorkerHost.h"
#include "base/WorkerControl.h"
#include "disk/FileReadSeekVHD.h"
#include "disk/openImage.h"
#include "fs/ByteSink.h"
#include "base/NameCodec.h"
#include "fs/fat/Fat32Class.h"
#include "fs/fat/Fat64Class.h"
#include "fs/ntfs/ntfs.h"
#include "results/VolumeWorkspace.h"
#include "volumes/Partition.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each timed pass reads in 1 MiB pieces; the last piece is shorter when the disk's size is not a
// whole number of MiB.
constexpr std::size_t kChunk = 1 << 20;
constexpr int kRounds = 5;

// Elapsed wall time in seconds, as a double, on the monotonic steady clock, so clock adjustments
// cannot skew a round.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of several rounds: the page cache is warm after the first.
template <typename Pass>
double bestSeconds(Pass pass) {
    // One untimed pass first warms the page cache. The result is the minimum over kRounds timed
    // passes, so each benchmark runs its pass six times in all.
    pass();
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        pass();
        best = std::min(best, secondsSince(start));
    }
    return best;
}

// Samples one byte per 4 KiB page, as unsigned, and adds them up: a 1 MiB buffer contributes 256
// bytes. This is enough to tell two paths apart when they return different content, without
// costing much time.
std::uint64_t checksum(const std::vector<char>& buffer) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < buffer.size(); i += 4096) sum += static_cast<unsigned char>(buffer[i]);
    return sum;
}

// Reads the whole disk through the reader from offset 0 in each pass. `sum` is left holding the
// checksum of the last pass, and the return value is the best time.
double readerSeconds(quillon::readWriteInterface& reader, std::uint64_t& sum) {
    std::vector<char> buffer(kChunk);
    const std::int64_t bytes = reader.diskSectorCount * quillon::kSectorSize;
    return bestSeconds([&] {
        sum = 0;
        reader.seek(0, 0);
        for (std::int64_t done = 0; done < bytes; done += kChunk) {
            // For a 2.5 MiB disk the reads are 1 MiB, 1 MiB and 0.5 MiB; `done` then passes
            // `bytes` and the loop ends.
            reader.read(buffer.data(), static_cast<std::uint32_t>(std::min<std::int64_t>(kChunk, bytes - done)));
            sum += checksum(buffer);
        }
    });
}

// Compares the image reader with pread on a raw copy of the same disk. It returns 1 when the image
// or the raw file cannot be opened, and also when the two checksums differ.
int benchReader(const char* imagePath, const char* rawPath) {
    quillon::WorkerHost host;
    const auto opened = quillon::openImage(imagePath, host);
    if (!opened) return 1;
    quillon::readWriteInterface& reader = *opened;
    const int fd = ::open(rawPath, O_RDONLY);
    if (fd < 0) {
        std::perror(rawPath);
        return 1;
    }
    // The length comes from the image's sector count, so the raw file is read only as far as the
    // image's disk reaches.
    const std::int64_t bytes = reader.diskSectorCount * quillon::kSectorSize;
    std::uint64_t readerSum = 0;
    std::uint64_t rawSum = 0;
    const double viaReader = readerSeconds(reader, readerSum);
    std::vector<char> buffer(kChunk);
    const double viaPread = bestSeconds([&] {
        rawSum = 0;
        for (std::int64_t done = 0; done < bytes; done += kChunk) {
            const auto length = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, bytes - done));
            // A short or failed pread zero-fills that piece instead of stopping. A raw file
            // shorter than the image therefore shows up as content that differs.
            if (::pread(fd, buffer.data(), length, done) != static_cast<ssize_t>(length)) std::memset(buffer.data(), 0, length);
            rawSum += checksum(buffer);
        }
    });
    ::close(fd);
    // Sizes are counted in MiB (bytes / 2^20), so the MB/s figures below are MiB per second.
    const double megabytes = static_cast<double>(bytes) / (1 << 20);
    std::printf("%s, disk: %.0f MiB\n", reader.formatName().c_str(), megabytes);
    std::printf("reader, 1 MiB reads:    %8.0f MB/s\n", megabytes / viaReader);
    std::printf("raw pread, 1 MiB reads: %8.0f MB/s\n", megabytes / viaPread);
    // The ratio is pread time over reader time, so above 1 means the reader is faster. For
    // example, pread at 0.5 s and the reader at 1.0 s give 0.50.
    std::printf("ratio reader / pread:   %8.2f%s\n", viaPread / viaReader,
                readerSum == rawSum ? "" : "   (CONTENT DIFFERS)");
    return readerSum == rawSum ? 0 : 1;
}

// A compressed image has no raw twin to pread: the peer is another program that
// decompresses the same image (qemu-img convert, ewfexport).
int benchPeer(const char* imagePath, const std::string& command) {
    quillon::WorkerHost host;
    const auto opened = quillon::openImage(imagePath, host);
    if (!opened) return 1;
    std::uint64_t sum = 0;
    const double viaReader = readerSeconds(*opened, sum);
    bool ran = true;
    // Every pass runs the whole shell command through std::system. `ran` stays true only if every
    // run, the warm-up included, exits with 0.
    const double viaPeer = bestSeconds([&] { ran = std::system(command.c_str()) == 0 && ran; });
    const double megabytes = static_cast<double>(opened->diskSectorCount) * quillon::kSectorSize / (1 << 20);
    std::printf("%s, disk: %.0f MiB\n", opened->formatName().c_str(), megabytes);
    std::printf("reader, 1 MiB reads:    %8.2f s\n", viaReader);
    std::printf("peer: %s\n                        %8.2f s%s\n", command.c_str(), viaPeer, ran ? "" : "   (PEER FAILED)");
    // This compares times, not rates: a value below 1 means the reader finished first.
    std::printf("ratio reader / peer:    %8.2f\n", viaReader / viaPeer);
    return ran ? 0 : 1;
}

int benchDeepScan(const char* vhdPath) {
    quillon::WorkerHost host;
    quillon::FileReadSeekVHD reader(&host);
    // With the extension check off, the VHD is opened whatever its file name ends in.
    reader.checkExtension = false;
    if (!reader.open(vhdPath)) return 1;
    std::uint64_t sum = 0;
    const double viaReader = readerSeconds(reader, sum);
    std::size_t rows = 0;
    const double scan = bestSeconds([&] {
        // Each pass builds a fresh Partition, so no state carries over from one round to the next.
        // `rows` keeps the count from the last pass.
        quillon::Partition partition(reader, host);
        partition.skipVolumeSize = false;  // look at every sector
        std::vector<quillon::VolumeInfo> found;
        partition.deepScan(found);
        rows = found.size();
    });
    const double megabytes = static_cast<double>(reader.diskSectorCount) * quillon::kSectorSize / (1 << 20);
    std::printf("disk: %.0f MiB, %zu rows found\n", megabytes, rows);
    std::printf("reader alone, 1 MiB reads: %8.0f MB/s\n", megabytes / viaReader);
    std::printf("deep scan, every sector:   %8.0f MB/s\n", megabytes / scan);
    // Reader time over scan time: the share of the reader's own speed that the scan keeps, for
    // example 0.25 when the scan takes four times as long.
    std::printf("ratio scan / reader:       %8.2f\n", viaReader / scan);
    return 0;
}

// Counts what it is given and keeps nothing.
class CountingSink : public quillon::ByteSink {
public:
    // Both write and writeZeros only add to `bytes` and return true, so writeContent is never cut
    // short by the sink.
    bool write(const void*, std::size_t size) override {
        bytes += size;
        return true;
    }
    bool writeZeros(std::uint64_t count) override {
        bytes += count;
        return true;
    }
    std::uint64_t bytes = 0;
};

// Walks the path one '/'-separated component at a time: the first component among the top-level
// records, each later one among the children of the record before. Names are compared exactly in
// UTF-16, and the first match wins. For "a/b", the first step finds "a" (start 0, slash 1), the
// second finds "b" (start 2, slash 3), and then start 4 ends the loop. Any component with no match
// gives kNoRecord.
quillon::RecordRef findPath(quillon::VolumeWorkspace& workspace, const std::string& path) {
    quillon::RecordRef current = quillon::kNoRecord;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::u16string wanted = quillon::utf8ToUtf16(path.substr(start, slash - start));
        const auto candidates = current == quillon::kNoRecord ? workspace.topLevel() : workspace.engine->children(current);
        const auto found = std::find_if(candidates.begin(), candidates.end(),
                                        [&](quillon::RecordRef r) { return workspace.engine->name(r) == wanted; });
        if (found == candidates.end()) return quillon::kNoRecord;
        current = *found;
        start = slash + 1;
    }
    return current;
}

// Parses only the first volume found by a standard scan. It returns 1 when there is no volume,
// when preparing it fails, or at the first path that is not on the volume.
int benchContent(const char* vhdPath, const std::vector<std::string>& paths) {
    quillon::WorkerHost host;
    quillon::FileReadSeekVHD reader(&host);
    reader.checkExtension = false;
    if (!reader.open(vhdPath)) return 1;
    std::vector<quillon::VolumeInfo> rows;
    quillon::Partition(reader, host).standardScan(rows);
    if (rows.empty()) return 1;
    rows[0].volumeNumber = "0";
    quillon::VolumeWorkspace workspace;
    if (!workspace.prepare(reader, host, rows[0], u"Volume 0")) return 1;
    workspace.parse(host, quillon::RecoveryMode::Standard);
    for (const std::string& path : paths) {
        const quillon::RecordRef record = findPath(workspace, path);
        if (record == quillon::kNoRecord) {
            std::fprintf(stderr, "no %s on the volume\n", path.c_str());
            return 1;
        }
        CountingSink sink;
        const double seconds = bestSeconds([&] {
            sink.bytes = 0;
            workspace.engine->writeContent(record, sink);
        });
        // The rate is the byte count from the last timed pass, in MiB, divided by the best time.
        std::printf("%-28s %8.0f MB/s of content (%llu bytes)\n", path.c_str(),
                    static_cast<double>(sink.bytes) / (1 << 20) / seconds, static_cast<unsigned long long>(sink.bytes));
    }
    return 0;
}

// Each search runs to the volume's end: the limit is never reached on random data.
int benchSearches(const char* vhdPath) {
    // The whole disk is treated as a single volume labelled NTFS, starting at offset 0, with its
    // size given in MiB. Each search then covers every byte of the disk.
    quillon::WorkerHost host;
    quillon::WorkerControl control;
    quillon::FileReadSeekVHD reader(&host);
    reader.checkExtension = false;
    if (!reader.open(vhdPath)) return 1;
    std::uint64_t sum = 0;
    const double viaReader = readerSeconds(reader, sum);
    const std::int64_t bytes = reader.diskSectorCount * quillon::kSectorSize;
    const double megabytes = static_cast<double>(bytes) / (1 << 20);
    quillon::VolumeInfo volume{"NTFS", "0", std::to_string(bytes >> 20), 0};
    const quillon::EngineContext context{reader, host, control, nullptr, nullptr, volume, u"Volume 0"};
    // 2^30 is passed to each search as its limit.
    constexpr std::int64_t kNoLimit = 1 << 30;
    std::size_t found = 0;
    quillon::ntfs mft(context);
    mft.readBootSector();
    const double mftSeconds = bestSeconds([&] { found = static_cast<std::size_t>(mft.findMftEntries(kNoLimit)); });
    quillon::Fat32Class fat(context);
    // Setting volumeBytes to the disk's size makes the FAT search, and the heap search below, run
    // to the disk's end.
    fat.volumeBytes = bytes;
    const double fatSeconds = bestSeconds([&] { found += fat.findFatTables(kNoLimit).size(); });
    quillon::Fat64Class exfat(context);
    exfat.volumeBytes = bytes;
    const double heapSeconds = bestSeconds([&] { found += exfat.findHeapOffsets(kNoLimit).size(); });
    std::printf("volume: %.0f MiB, %zu structures found\n", megabytes, found);
    std::printf("reader alone, 1 MiB reads: %8.0f MB/s\n", megabytes / viaReader);
    std::printf("$MFT record search:        %8.0f MB/s   ratio to reader %.2f\n", megabytes / mftSeconds,
                viaReader / mftSeconds);
    std::printf("FAT table search:          %8.0f MB/s   ratio to reader %.2f\n", megabytes / fatSeconds,
                viaReader / fatSeconds);
    std::printf("heap start search:         %8.0f MB/s   ratio to reader %.2f\n", megabytes / heapSeconds,
                viaReader / heapSeconds);
    return 0;
}

}  // namespace

// The argument counts are exact for reader, deepscan and searches. For "peer", everything after
// IMAGE is joined with spaces into one shell command, so "peer x.vhd qemu-img convert a b" runs
// "qemu-img convert a b". Anything else prints the usage and exits with 2.
int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "reader" && argc == 4) return benchReader(argv[2], argv[3]);
    if (what == "peer" && argc >= 4) {
        std::string command;
        for (int i = 3; i < argc; ++i) command += std::string(i > 3 ? " " : "") + argv[i];
        return benchPeer(argv[2], command);
    }
    if (what == "deepscan" && argc == 3) return benchDeepScan(argv[2]);
    if (what == "searches" && argc == 3) return benchSearches(argv[2]);
    if (what == "content" && argc >= 4) return benchContent(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    std::fprintf(stderr, "usage: quillon_bench reader IMAGE DISK.raw | peer IMAGE COMMAND... | deepscan DISK.vhd | content DISK.vhd PATH... | searches DISK.vhd\n");
    return 2;
}
