// Searching file names over the whole volume.
#include "results/SearchDriver.h"

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "results/SafeName.h"
#include "results/SaveDriver.h"

namespace quillon {

bool SearchDriver::run(const ResultTree& tree, const std::u16string& pattern,
                       const std::function<void(const SearchHit&)>& onHit) {
    control.busy = true;
    hits = 0;
    report = &onHit;
    matcher.reset();
    if (!pattern.empty()) matcher = NameMatcher::compile(pattern);
    if (!pattern.empty() && !matcher) {
        host.message(patternRefusal(pattern));
        control.busy = false;
        return false;
    }
    if (!pattern.empty()) {
        const TreeItem top = tree.firstChild(kNoItem);
        const std::u16string base = tree.itemText(top) + u"\\";
        for (TreeItem child = tree.firstChild(top); child != kNoItem; child = tree.nextSibling(child)) {
            const RecordRef record = tree.getItemData(child);
            if (tree.hasChildren(child)) {
                if (!engine.isValidRecord(record)) continue;
                if (folderWalk) folderWalk(true);
                const std::uint64_t count = SaveDriver(engine, control, host).countFiles(record);
                host.progressRange(0, static_cast<std::int64_t>(count));
                searchFolder(record, trimmed(base + tree.itemText(child)));
                host.progressPosition(static_cast<std::int64_t>(count));
                // Stop ends the walk of this top-level folder only.
                control.answerStop();
                if (folderWalk) folderWalk(false);
            } else if (engine.isValidRecord(record) && matches(engine.name(record))) {
                hit(base + engine.name(record), record);
            }
        }
    }
    control.busy = false;
    host.finished("Searching Finished");
    report = nullptr;
    return true;
}

void SearchDriver::searchFolder(RecordRef folder, const std::u16string& path) {
    const auto progress = static_cast<std::int64_t>(hits);
    for (const RecordRef child : engine.children(folder)) {
        if (control.checkpoint()) return;
        host.progressPosition(progress);
        const std::u16string name = engine.name(child);
        if (!engine.isFolder(child)) {
            if (matches(name)) hit(path + u"\\" + name, child);
        } else if (engine.entersFolder(child)) {
            searchFolder(child, name.empty() ? path : path + u"\\" + name);
        }
    }
}

bool SearchDriver::matches(const std::u16string& name) const { return matcher && matcher->matches(name); }

void SearchDriver::hit(const std::u16string& path, RecordRef record) {
    ++hits;
    if (report && *report) (*report)({path, record});
    host.status("searched file " + std::to_string(hits));
}

}  // namespace quillon
