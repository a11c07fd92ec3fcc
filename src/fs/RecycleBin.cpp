// Recycle-bin folders: the items get their former names back from their $I files.
#include "fs/RecycleBin.h"

#include "fs/ByteSink.h"
#include "fs/RecycleInfo.h"

namespace quillon {

namespace {

// $I files of 2,048 bytes or more are not what the bin writes; they are not used.
constexpr std::size_t kLongestInfo = 2047;

}  // namespace

// Non-folder children named with the "$I" prefix are read into a memory sink sized kLongestInfo.
// The former path's last component becomes the value, so "C:\Users\docs\a.txt" maps to "a.txt".
// Children that cannot be read or hold no path are skipped.
std::map<std::u16string, std::u16string> readRecycleBinNames(RecoveryEngine& engine, RecordRef folder) {
    std::map<std::u16string, std::u16string> names;
    for (const RecordRef child : engine.children(folder)) {
        const std::u16string name = engine.name(child);
        if (name.rfind(u"$I", 0) != 0 || engine.isFolder(child)) continue;
        MemorySink info(kLongestInfo);
        if (!engine.writeContent(child, info)) continue;
        const auto path = recycledPath(ByteView(info.bytes.data(), info.bytes.size()));
        if (!path) continue;
        const auto slash = path->rfind(u'\\');
        names[name] = slash == std::u16string::npos ? *path : path->substr(slash + 1);
    }
    return names;
}

void renameRecycledItems(RecoveryEngine& engine, const ResultTree& tree, TreeItem volumeItem, const IconProvider& icons) {
    // Only top-level items that show the folder icon and carry one of the two bin labels are
    // treated as bins.
    for (TreeItem item = tree.firstChild(volumeItem); item != kNoItem; item = tree.nextSibling(item)) {
        const std::u16string label = tree.itemText(item);
        if (tree.itemImage(item) != icons.folderIconIndex() || (label != u"$RECYCLE.BIN" && label != u"$RECYCLEBIN"))
            continue;
        // Each folder under the bin is one user's folder, and its record comes from the item's
        // data.
        for (const RecordRef user : engine.children(tree.getItemData(item))) {
            if (!engine.isFolder(user)) continue;
            for (const auto& [infoName, formerName] : readRecycleBinNames(engine, user)) {
                std::u16string contentName = infoName;
                // Every "$I" in the name is changed to "$R", so "$IAB12.txt" names the content
                // item "$RAB12.txt".
                for (std::size_t at = contentName.find(u"$I"); at != std::u16string::npos;
                     at = contentName.find(u"$I", at + 2))
                    contentName.replace(at, 2, u"$R");
                for (const RecordRef child : engine.children(user)) {
                    std::u16string name = engine.name(child);
                    while (!name.empty() && (name.back() == u' ' || name.back() == u'\t')) name.pop_back();
                    if (name == contentName) engine.renameRecord(child, formerName);
                }
            }
        }
    }
}

}  // namespace quillon
