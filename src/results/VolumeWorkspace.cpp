// A volume being recovered: the engine of its kind, its check tree and its controls.
#include "results/VolumeWorkspace.h"

#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "fs/EngineFactory.h"
#include "results/ResultsView.h"
#include "volumes/FsKind.h"

namespace quillon {

namespace {

// Only Unknown and Unparsable get their own wording; every other kind that makeEngine refused is
// named by the volume's own file-system text.
std::string refusalFor(FsKind kind, const VolumeInfo& volume) {
    switch (kind) {
        case FsKind::Unknown: return "can not parse unknown volume";
        case FsKind::Unparsable: return "not a valid drive.";
        default: return volume.fileSystem + " volumes cannot be opened yet";
    }
}

}  // namespace

bool VolumeWorkspace::prepare(readWriteInterface& reader, WorkerHost& host, const VolumeInfo& chosen,
                              const std::u16string& volumeItemText) {
    volume = chosen;
    tree.initialiseForResults();
    const FsKind kind = fsKindOf(volume.fileSystem);
    // The old engine is destroyed before volumeReader is replaced, because the context it was
    // built with may refer to that reader.
    engine.reset();
    volumeReader = volumeReaderFor(reader, volume);
    // When no volume reader is made, as for a volume that is not logical, the engine reads through
    // the disk's reader directly.
    readWriteInterface& source = volumeReader ? *volumeReader : reader;
    engine = makeEngine(kind, EngineContext{source, host, control, &tree, &iconSet(), volume, volumeItemText, driveFormatted});
    if (!engine) host.message(refusalFor(kind, volume));
    return engine != nullptr;
}

bool VolumeWorkspace::parse(WorkerHost& host, RecoveryMode mode) {
    // Without an engine this returns false and runParse is never called; otherwise it returns
    // runParse's result, drawn with the front end's icons when they are set.
    return engine && runParse(*engine, tree, iconSet(), control, host, mode);
}

std::vector<RecordRef> VolumeWorkspace::topLevel() const {
    std::vector<RecordRef> out;
    for (TreeItem item = tree.firstChild(volumeItem()); item != kNoItem; item = tree.nextSibling(item)) {
        const RecordRef record = tree.getItemData(item);
        if (engine->isValidRecord(record)) out.push_back(record);
    }
    return out;
}

}  // namespace quillon
