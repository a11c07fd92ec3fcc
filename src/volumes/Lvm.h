// LVM2: the logical volumes of a physical volume, read from its label and metadata
// text, listed as rows after the physical volume's own.
#pragma once

#include <vector>

#include "volumes/VolumeInfo.h"

namespace quillon {

class readWriteInterface;
class WorkerHost;

// Appends a row for every logical volume of the group `physicalVolume` belongs to,
// named "VG/LV", unless an earlier physical volume of the group listed it already.
// Linear and striped volumes whose extents all lie on physical volumes of the image
// carry their segment map; the others (extents on a physical volume the image lacks,
// mirrors and raid, thin volumes and pools, snapshots, caches) say that they are not
// supported and cannot be opened. A volume without a label or readable metadata adds
// nothing. Reads with volumeBase 0.
void appendLogicalVolumes(readWriteInterface& reader, const VolumeInfo& physicalVolume, std::vector<VolumeInfo>& rows,
                          WorkerHost& host);

}  // namespace quillon
