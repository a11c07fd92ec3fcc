// Engine records as a tree, the same for every kind: a parent's firstChild, then each
// child's nextSibling, and kNoRecord where a list ends.
#pragma once

#include <cstdint>
#include <vector>

namespace quillon {

// A record of an engine: an index into its record array (a key for ext, a catalog
// node ID for HFS+).
using RecordRef = std::int64_t;
constexpr RecordRef kNoRecord = -1;

// Appends `child` to a parent's list whose last member so far is `tail` (kNoRecord:
// none yet); `at` gives a record by reference.
template <typename Record, typename At>
void appendChild(Record& parent, RecordRef& tail, RecordRef child, At&& at) {
    if (tail == kNoRecord)
        parent.firstChild = child;
    else
        at(tail).nextSibling = child;
    tail = child;
}

// Puts `child` in front of its parent's list.
template <typename Record>
void prependChild(Record& parent, Record& child, RecordRef childRef) {
    child.nextSibling = parent.firstChild;
    parent.firstChild = childRef;
}

// The list from `first` on, until kNoRecord, a reference `at` knows no record for
// (it returns a pointer or nullptr), or `limit` members: a damaged list cannot loop.
template <typename At>
std::vector<RecordRef> childList(RecordRef first, std::size_t limit, At&& at) {
    std::vector<RecordRef> out;
    for (RecordRef child = first; child != kNoRecord && out.size() < limit;) {
        const auto* record = at(child);
        if (!record) break;
        out.push_back(child);
        child = record->nextSibling;
    }
    return out;
}

// Deep-mode placement, in the order the records were found: each folder goes in front
// of the orphan folder's list (the first one found ends it, so files placed before it
// drop out; beyond `folderLimit` further folders count as files), every other record
// in front of the list of the folder found last. `adopt` marks a folder as the orphan
// folder's; `stop` is asked before each record.
template <typename At, typename IsFolder, typename Adopt, typename Stop>
void placeInFoundOrder(RecordRef orphans, const std::vector<RecordRef>& found, std::size_t folderLimit, At&& at,
                       IsFolder&& isFolder, Adopt&& adopt, Stop&& stop) {
    RecordRef recent = orphans;
    bool folderSeen = false;
    std::size_t folders = 0;
    for (const RecordRef ref : found) {
        if (stop()) return;
        auto& record = at(ref);
        if (isFolder(record) && (!folderSeen || folders++ < folderLimit)) {
            auto& list = at(orphans);
            record.nextSibling = folderSeen ? list.firstChild : kNoRecord;
            list.firstChild = ref;
            adopt(record);
            recent = ref;
            folderSeen = true;
        } else {
            prependChild(at(recent), record, ref);
        }
    }
}

// The FAT family's flat arrays: every record under the record its parentIndex names,
// in record order. A record that names itself, or no record, as its parent stays out.
template <typename Record>
void linkByParent(std::vector<Record>& records) {
    std::vector<RecordRef> lastChild(records.size(), kNoRecord);
    const auto at = [&records](RecordRef ref) -> Record& { return records[static_cast<std::size_t>(ref)]; };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::int32_t parent = records[i].parentIndex;
        if (parent < 0 || static_cast<std::size_t>(parent) >= records.size() || static_cast<std::size_t>(parent) == i)
            continue;
        appendChild(at(parent), lastChild[static_cast<std::size_t>(parent)], static_cast<RecordRef>(i), at);
    }
}

template <typename Record>
std::vector<RecordRef> childrenOf(const std::vector<Record>& records, RecordRef index) {
    const auto at = [&records](RecordRef ref) -> const Record* {
        return ref >= 0 && static_cast<std::size_t>(ref) < records.size() ? &records[static_cast<std::size_t>(ref)]
                                                                          : nullptr;
    };
    const Record* folder = at(index);
    return folder ? childList(folder->firstChild, records.size(), at) : std::vector<RecordRef>{};
}

}  // namespace quillon
