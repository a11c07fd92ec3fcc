// Which 32-byte slots found anywhere on a damaged FAT16 or FAT32 volume are taken for
// directory entries, and the slots that tell where the volume's clusters begin.
#pragma once

#include <cstdint>
#include <optional>

#include "base/ByteView.h"

namespace quillon {

// A slot that looks like a long-name piece, a folder or a file: names of the
// characters names begin with, plausible DOS dates and times, a cluster below
// `clusterLimit`. FAT32 also wants every stamp set and files that are not empty.
bool fat32ScanAccepts(ByteView slot, std::uint64_t clusterLimit);
bool fat16ScanAccepts(ByteView slot, std::uint64_t clusterLimit);

// An exFAT entry set found anywhere: a File entry of a folder or file with its
// reserved bytes clear, a Stream Extension with its reserved bytes clear and a FAT
// chain or contiguous clusters, and as many File Name entries as the name length
// needs. The entries the set takes, or 0 when `entries` (from the File entry on)
// holds no such set.
std::size_t exFatScanAccepts(ByteView entries);
// An exFAT volume label entry (0x83) with its reserved bytes clear: the root's.
bool isExFatRootMarker(ByteView entry);

// The FAT32 root's marker: the volume label, or a recycle-bin folder.
bool isFat32RootMarker(ByteView slot);

// A folder's first cluster begins with its "." slot, which names that cluster, and
// "..": given the two slots at `position`, where cluster 2 begins.
std::optional<std::int64_t> clusterOriginOfDotPair(ByteView twoSlots, std::int64_t position,
                                                   std::int64_t bytesPerCluster);

}  // namespace quillon
