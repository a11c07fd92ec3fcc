// A file's content as NTFS stores it (in the record, or along runs, plain or
// LZNT1-compressed in units), written out to a sink.
#pragma once

#include <cstdint>
#include <vector>

#include "fs/ByteSink.h"
#include "fs/ntfs/DataRun.h"

namespace quillon {

class readWriteInterface;

struct NtfsDataStream {
    bool resident = false;
    std::vector<std::uint8_t> residentBytes;
    std::vector<DataRun> runs;       // every extent's runs, in VCN order
    std::uint64_t realSize = 0;      // bytes of content
    // Bytes of it ever written (the initialized size); the rest reads as zeros
    // whatever its clusters hold, as Windows returns it.
    std::uint64_t validSize = UINT64_MAX;
    bool compressed = false;
    std::uint16_t unitExponent = 0;  // clusters per compression unit = 2^this
};

class NtfsStreamWriter {
public:
    NtfsStreamWriter(readWriteInterface& reader, std::int64_t clusterSize) : reader(reader), clusterSize(clusterSize) {}

    // False when the sink refused a write.
    bool write(const NtfsDataStream& stream, ByteSink& sink);

private:
    bool writePlain(const NtfsDataStream& stream, ByteSink& sink);
    bool writeCompressed(const NtfsDataStream& stream, std::uint64_t unitClusters, ByteSink& sink);
    // Reads `count` clusters from `cluster` on; what cannot be read stays zero.
    void readClusters(std::int64_t cluster, std::uint64_t count, std::uint8_t* out);

    readWriteInterface& reader;
    std::int64_t clusterSize;
};

}  // namespace quillon
