// The engine interface's shared steps.
#include "fs/RecoveryEngine.h"

#include "disk/readWriteInterface.h"
#include "fs/OutputFile.h"
#include "fs/RecycleBin.h"

namespace quillon {

// This needs a tree, and it relies on parse having inserted volumeItem, because only that item's
// top-level children are searched.
void RecoveryEngine::recycleBinPass() {
    if (!keepsRecycleBin() || !context.tree) return;
    renameRecycledItems(*this, *context.tree, volumeItem, icons());
}

// Validity, refusal, the size limit and readyToSave are all checked before create, so a refused
// entry leaves nothing on the host. An empty result means not written, 0 bytes and no problem
// text.
SaveResult RecoveryEngine::saveOneFile(RecordRef record, const std::filesystem::path& target) {
    if (!isValidRecord(record)) return {};
    if (std::string why = refusal(record); !why.empty()) return {false, 0, target.string() + ": " + why};
    // A size no file of the kind can have is damage: nothing is written for it.
    if (sizeForSaving(record) > largestFileBytes())
        return {false, 0, target.string() + ": its size is more than a file of its kind can hold"};
    if (!readyToSave(record)) return {};
    OutputFile out;
    if (!out.create(target)) return {};
    const SavedContent content = saveContent(record, out);
    // No times are set in this case, and the destructor closes the created file.
    if (content == SavedContent::NotSaved) return {};
    // The times are set last because setTimes settles the length first; writing or truncating
    // afterwards would change the modification time.
    const HostTimes times = hostTimes(record);
    out.setTimes(times.accessed, times.modified);
    // The count is read before closing, but failed() is checked after close, because settling a
    // trailing hole there can still mark the file as failed.
    const std::uint64_t bytes = out.bytesWritten();
    out.close();
    return {content == SavedContent::Written && !out.failed(), bytes};
}

// Unreadable content keeps the file and still gets times, but the save reports that it was not
// written.
RecoveryEngine::SavedContent RecoveryEngine::saveContent(RecordRef record, ByteSink& sink) {
    return writeContent(record, sink) ? SavedContent::Written : SavedContent::Unreadable;
}

void RecoveryEngine::attachVolume() { context.reader.volumeBase = context.volume.startByte(); }

std::int64_t RecoveryEngine::diskBytesFromVolume() const {
    // A reader that does not know its size bounds nothing.
    if (context.reader.diskSectorCount <= 0) return INT64_MAX;
    // The result is clamped to 0 when the volume starts past the disk's end.
    return std::max<std::int64_t>(context.reader.diskSectorCount * kSectorSize - context.reader.volumeBase, 0);
}

std::int64_t RecoveryEngine::volumeBytesBound() const {
    const std::int64_t listed = listedBytes(context.volume);
    // One MiB is added because the row's size text drops a part megabyte; for example, a 500 MiB
    // row bounds the volume at 501 MiB. A non-positive size, or one so large that adding would
    // overflow, gives no bound.
    const std::int64_t row = listed > 0 && listed < INT64_MAX - (1 << 20) ? listed + (1 << 20) : INT64_MAX;
    return std::min(row, diskBytesFromVolume());
}

void RecoveryEngine::insertVolumeItem(const std::u16string& text) {
    if (!context.tree) return;
    const int icon = icons().folderIconIndex();
    volumeItem = context.tree->insertItem(text, icon, icon, kNoItem);
}

void RecoveryEngine::restartTree() {
    if (context.tree) context.tree->deleteAllItems();
    insertVolumeItem();
}

const IconProvider& RecoveryEngine::icons() const {
    static const IconProvider kDefaultIcons;
    // The function-local default is used when the screen supplies no icons.
    return context.icons ? *context.icons : kDefaultIcons;
}

}  // namespace quillon
