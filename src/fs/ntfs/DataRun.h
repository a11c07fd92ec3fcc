// Data runs of a non-resident attribute: where each stretch of clusters lies.
#pragma once

#include <cstdint>
#include <vector>

#include "base/ByteView.h"

namespace quillon {

struct DataRun {
    std::int64_t startCluster = 0;  // first cluster on the volume; meaningless when sparse
    std::uint64_t clusterCount = 0;
    bool sparse = false;            // no clusters on disk: reads as zeros

    bool operator==(const DataRun&) const = default;
};

// Decodes a run list: header byte (low nibble: length-field bytes, high nibble:
// offset-field bytes), the length, then the offset signed and relative to the previous
// run. Runs are kept while their running total stays within `spanClusters`; decoding
// ends at a header of length 0, at the end of the bytes, or at a malformed header.
std::vector<DataRun> decodeRunList(ByteView runList, std::uint64_t spanClusters);

}  // namespace quillon
