// Searching file names over the whole volume.
#include "results/SearchDriver.h"

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "results/SafeName.h"
#include "results/SaveDriver.h"

namespace quillon {

bool SearchDriver::run(const ResultTree& tree, const std::u16string& pattern,
                       const std::function<void(const SearchHit&)>& onHit) {
    // The busy flag is cleared on both ways out of the run: the refusal of an unreadable pattern
    // and the normal end.
    control.busy = true;
    hits = 0;
    report = &onHit;
    // The matcher of an earlier run is dropped first. An empty pattern then leaves no matcher, so
    // matches() is false for every name, the walk below is skipped, and the run still reports
    // "Searching Finished" and returns true.
    matcher.reset();
    if (!pattern.empty()) matcher = NameMatcher::compile(pattern);
    if (!pattern.empty() && !matcher) {
        host.message(patternRefusal(pattern));
        control.busy = false;
        return false;
    }
    if (!pattern.empty()) {
        // The root's first child is the volume item, and every hit path starts with its text and a
        // backslash.
        const TreeItem top = tree.firstChild(kNoItem);
        const std::u16string base = tree.itemText(top) + u"\\";
        // Stop ends the whole search, not only the folder being walked; a pause waits
        // inside the walk, where the tree is already dimmed.
        for (TreeItem child = tree.firstChild(top); child != kNoItem && !control.stopRequested();
             child = tree.nextSibling(child)) {
            const RecordRef record = tree.getItemData(child);
            if (tree.hasChildren(child)) {
                if (!engine.isValidRecord(record)) continue;
                if (folderWalk) folderWalk(true);
                // The count of files below this folder sets the progress range, and the bar is
                // moved to its end once the folder is done, whatever the hits were.
                const std::uint64_t count = SaveDriver(engine, control, host).countFiles(record);
                host.progressRange(0, static_cast<std::int64_t>(count));
                // Each top-level folder gets fresh visits with itself entered at depth 0, so
                // within one folder's walk a folder reached through several links is searched only
                // once.
                FolderVisits visits;
                visits.enter(record, 0);
                std::u16string path = trimmed(base + tree.itemText(child));
                searchFolder(record, path, visits, 1);
                host.progressPosition(static_cast<std::int64_t>(count));
                if (folderWalk) folderWalk(false);
            } else if (engine.isValidRecord(record) && matches(engine.name(record))) {
                hit(base + engine.name(record), record);
            }
        }
    }
    control.answerStop();
    control.busy = false;
    host.finished("Searching Finished");
    // report points at the caller's onHit, which lives only for this call, so it is cleared before
    // returning.
    report = nullptr;
    return true;
}

// `path` is the folder's; each child's path is built on it in place.
void SearchDriver::searchFolder(RecordRef folder, std::u16string& path, FolderVisits& visits, int depth) {
    const auto progress = static_cast<std::int64_t>(hits);
    // Each child's name is appended to path and cut back to this length after the child. With path
    // "V\Docs", a hit on "a.txt" reports "V\Docs\a.txt", and the next sibling starts again from
    // "V\Docs".
    const std::size_t folderLength = path.size();
    for (const RecordRef child : engine.children(folder)) {
        // A checkpoint that reports a stop returns at once. The caller's resize still restores its
        // own length, so the path stays correct on the way out.
        if (control.checkpoint()) return;
        host.progressPosition(progress);
        const std::u16string name = engine.name(child);
        if (!engine.isFolder(child)) {
            if (matches(name)) hit(path.append(u"\\").append(name), child);
        } else if (engine.entersFolder(child) && visits.enter(child, depth)) {
            // A folder without a name adds nothing to the path.
            if (!name.empty()) path.append(u"\\").append(name);
            // visits.enter refuses a folder that was already entered, so a loop in the engine's
            // links cannot recurse forever.
            searchFolder(child, path, visits, depth + 1);
        }
        path.resize(folderLength);
    }
}

bool SearchDriver::matches(const std::u16string& name) const { return matcher && matcher->matches(name); }

void SearchDriver::hit(const std::u16string& path, RecordRef record) {
    ++hits;
    // Both the pointer and the function it holds are checked, so a run without a listener only
    // counts its hits and shows the count.
    if (report && *report) (*report)({path, record});
    host.status("searched file " + std::to_string(hits));
}

}  // namespace quillon
