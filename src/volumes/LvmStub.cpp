// Stands in for the LVM2 reader until it is built: a physical volume adds no rows.
#include "volumes/Lvm.h"

namespace quillon {

void appendLogicalVolumes(readWriteInterface&, const VolumeInfo&, std::vector<VolumeInfo>&, WorkerHost&) {}

}  // namespace quillon
