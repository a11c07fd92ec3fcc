// LVM2: the logical volumes of a physical volume, as rows of the volume list.
#pragma once

#include <vector>

#include "volumes/VolumeInfo.h"

namespace quillon {

class readWriteInterface;
class WorkerHost;

// Appends a row for each logical volume the physical volume's metadata describes,
// after the rows already there.
void appendLogicalVolumes(readWriteInterface& reader, const VolumeInfo& physicalVolume, std::vector<VolumeInfo>& rows,
                          WorkerHost& host);

}  // namespace quillon
