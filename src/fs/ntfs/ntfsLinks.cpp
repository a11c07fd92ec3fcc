// Linking the decoded entries: each under its parent folder, orphans under
// "ORPHAN_ENTRY", and the top level the tree shows.
#include <algorithm>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "fs/RecordLinks.h"
#include "fs/ntfs/ntfs.h"

namespace quillon {

void ntfs::buildEntries() {
    if (mftLocated && !context.control.checkpoint()) decodeRecords();
    orphanIndex = appendOrphanFolder();
    rootIndex = static_cast<std::int64_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (nameOf(entries[i]) == u".") {
            rootIndex = static_cast<std::int64_t>(i);
            break;
        }
    }
    if (isValidRecord(rootIndex)) {
        NtfsEntry& orphans = entryAt(orphanIndex);
        orphans.parentIndex = rootIndex;
        orphans.nextSibling = kNoRecord;
        orphans.selfIndex = orphanIndex;
        orphans.recordFlags = 1;
        // "ORPHAN_ENTRY" becomes the root's last child.
        const std::vector<RecordRef> rootChildren = children(rootIndex);
        if (rootChildren.empty())
            entryAt(rootIndex).firstChild = orphanIndex;
        else
            entryAt(rootChildren.back()).nextSibling = orphanIndex;
    }
    placeOrphans();
}

// In record order (then the further names), each named entry joins the end of its
// parent's chain. A parent that is not a folder's record slot makes it an orphan; the
// root names itself as its parent and is nobody's child. Record 0 is the $MFT, which
// no folder lists. Where parents loop (a root naming one of its own folders), one
// entry of the loop is an orphan instead, the root never: it stays the root.
void ntfs::linkEntries() {
    const auto count = static_cast<std::int64_t>(entries.size());
    std::vector<RecordRef> lastChild(entries.size(), kNoRecord);
    const auto at = [this](RecordRef ref) -> NtfsEntry& { return entryAt(ref); };
    const auto linkable = [&](std::int64_t index) {
        const NtfsEntry& entry = entryAt(index);
        const std::int64_t parent = entry.parentIndex;
        return index >= 1 && entry.hasName && parent != index && parent >= 0 && parent < slotCount &&
               entryAt(parent).isDirectory();
    };
    std::vector<RecordRef> named;
    for (std::int64_t index = 1; index < count; ++index)
        if (linkable(index)) named.push_back(index);
    const auto breakers = loopBreakers(
        named, [&](RecordRef index) { return linkable(index) ? entryAt(index).parentIndex : kNoRecord; },
        [&](RecordRef index) { return nameOf(entryAt(index)) == u"."; });
    for (std::int64_t index = 1; index < count; ++index) {
        NtfsEntry& entry = entryAt(index);
        if (!entry.hasName) continue;
        const std::int64_t parent = entry.parentIndex;
        if (parent == index || (breakers.count(index) && nameOf(entry) == u".")) continue;
        if (!linkable(index) || breakers.count(index)) {
            entry.orphan = true;
            continue;
        }
        appendChild(entryAt(parent), lastChild[static_cast<std::size_t>(parent)], index, at);
    }
}

std::int64_t ntfs::appendOrphanFolder() {
    NtfsEntry orphans;
    orphans.signature = NtfsMftRecord::kFileSignature;
    orphans.kind = 'D';
    setName(orphans, kOrphanName);
    orphans.selfIndex = static_cast<std::int64_t>(entries.size());
    entries.push_back(orphans);
    return orphans.selfIndex;
}

// Orphans go to the front of "ORPHAN_ENTRY"'s list, so it shows the latest first.
void ntfs::placeOrphans() {
    context.host.progressRange(0, static_cast<std::int64_t>(entries.size()));
    if (recoveryMode == RecoveryMode::Deep) {
        placeByScanOrder();
        return;
    }
    NtfsEntry& folder = entryAt(orphanIndex);
    bool first = true;
    for (NtfsEntry& entry : entries) {
        if (!entry.orphan) continue;
        if (first) entry.parentIndex = orphanIndex;
        first = false;
        prependChild(folder, entry, entry.selfIndex);
    }
}

// Each folder found goes to the front of "ORPHAN_ENTRY" (up to 100,000 of them), and
// each file into the folder found last before it; files found before the first
// folder are dropped when it arrives.
void ntfs::placeByScanOrder() {
    constexpr std::size_t kFolderLimit = 100000;
    std::vector<RecordRef> found;
    for (NtfsEntry& entry : entries) {
        if (entry.selfIndex == orphanIndex || entry.selfIndex == rootIndex) continue;
        entry.firstChild = kNoRecord;
        entry.parentIndex = 0;
        entry.nextSibling = kNoRecord;
        found.push_back(entry.selfIndex);
    }
    placeInFoundOrder(
        orphanIndex, found, kFolderLimit, [this](RecordRef ref) -> NtfsEntry& { return entryAt(ref); },
        [](const NtfsEntry& entry) { return entry.isDirectory(); },
        [this](NtfsEntry& folder) { folder.parentIndex = orphanIndex; }, [] { return false; });
}

// The root's children, then "ORPHAN_ENTRY" when it is not one of them; in Deep mode
// the orphan folder alone.
std::optional<std::vector<RecordRef>> ntfs::topLevel() const {
    if (rootIndex < 0 || rootIndex >= static_cast<std::int64_t>(entries.size())) return std::nullopt;
    std::vector<RecordRef> top;
    if (recoveryMode != RecoveryMode::Deep) top = children(rootIndex);
    if (std::find(top.begin(), top.end(), orphanIndex) == top.end()) top.push_back(orphanIndex);
    return top;
}

}  // namespace quillon
