// A volume being recovered: the engine of its kind, the check tree it fills, and the
// controls its worker answers to. The command line and the tests hold one each.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/WorkerControl.h"
#include "controls/CheckTree.h"
#include "base/IconProvider.h"
#include "fs/RecoveryEngine.h"
#include "volumes/VolumeInfo.h"

namespace quillon {

class readWriteInterface;
class WorkerHost;

struct VolumeWorkspace {
    VolumeInfo volume;
    CheckTree tree;
    WorkerControl control;
    IconProvider icons;
    // Icons of the front end's own, in place of the plain numbers above (set before prepare).
    const IconProvider* frontIcons = nullptr;
    const IconProvider& iconSet() const { return frontIcons != nullptr ? *frontIcons : icons; }
    // A logical volume's own reader over the disk's, which maps its segments.
    std::unique_ptr<readWriteInterface> volumeReader;
    std::unique_ptr<RecoveryEngine> engine;
    // "Is Drive Formated..?": FAT chains are not trusted (set before prepare).
    bool driveFormatted = false;

    // Sets the tree up as the results screen does and makes the engine for the
    // volume's kind, reading through `reader` (or, for a logical volume, through a
    // reader over it that maps the volume's segments); false (after telling the host
    // why) when no engine takes it.
    bool prepare(readWriteInterface& reader, WorkerHost& host, const VolumeInfo& chosen,
                 const std::u16string& volumeItemText);
    // The parse worker's frame, run on the calling thread; false when the engine built
    // nothing (not its kind, or an advanced choice it refuses).
    bool parse(WorkerHost& host, RecoveryMode mode);

    TreeItem volumeItem() const { return engine ? engine->volumeItem : kNoItem; }
    // The volume item's children as the tree shows them.
    std::vector<RecordRef> topLevel() const;
};

}  // namespace quillon
