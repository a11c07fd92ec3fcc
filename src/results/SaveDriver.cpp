// Saving what the user chose, written once for every kind.
#include "results/SaveDriver.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "fs/OutputFile.h"
#include "results/Presentation.h"

namespace quillon {

std::uint64_t SaveDriver::countFiles(RecordRef folder) const {
    // Every non-folder below `folder` is counted, without asking entersFolder or writesFile, so
    // the total can exceed what walk visits. A folder met again is not re-entered, which ends
    // loops in a damaged tree.
    std::uint64_t count = 0;
    FolderVisits visits;
    // The start folder is entered first, so a child linking back to it is not pushed. Depth 0
    // throughout means only repeats, not depth, stop the count.
    visits.enter(folder, 0);
    std::vector<RecordRef> pending{folder};
    // Folders are counted by an explicit stack: a deep damaged tree cannot exhaust ours.
    while (!pending.empty()) {
        const RecordRef current = pending.back();
        pending.pop_back();
        for (const RecordRef child : engine.children(current)) {
            if (!engine.isFolder(child))
                ++count;
            else if (visits.enter(child, 0))
                pending.push_back(child);
        }
    }
    return count;
}

SaveDriver::FolderOutcome SaveDriver::saveFolder(RecordRef folder, const std::filesystem::path& outputFolder) {
    // The output folder is checked before startSaving. A record that is not a folder then returns
    // without any message.
    if (outputFolder.empty()) {
        host.message("Please select valid output folder");
        return FolderOutcome::NoOutputFolder;
    }
    control.startSaving();
    if (!engine.isValidRecord(folder) || !engine.isFolder(folder)) return FolderOutcome::NotAFolder;
    const std::uint64_t count = countFiles(folder);
    // The range is set before the question. At the end the position is set to the full count, even
    // if a checkpoint stopped the walk early.
    host.progressRange(0, static_cast<std::int64_t>(count));
    if (!host.question(countQuestion(engine.kind(), count))) return FolderOutcome::Declined;
    walk(folder, outputFolder, 0);
    host.progressPosition(static_cast<std::int64_t>(count));
    host.finished("work done");
    return FolderOutcome::Done;
}

std::uint64_t SaveDriver::walk(RecordRef folder, const std::filesystem::path& path, std::uint64_t counter) {
    // These names track only this walk's claims. Entries already in `path` are met by the lstat
    // checks of makeSubfolder and fileTarget.
    FolderNames names;
    return walk(folder, path, counter, names);
}

std::uint64_t SaveDriver::walk(RecordRef folder, const std::filesystem::path& path, std::uint64_t counter,
                               FolderNames& names) {
    FolderVisits visits;
    // The root is entered at depth 0, so its children start at depth 1 and the depth bound counts
    // real nesting.
    visits.enter(folder, 0);
    return walkFolder(folder, path, counter, names, visits, 1);
}

std::uint64_t SaveDriver::walkFolder(RecordRef folder, const std::filesystem::path& path, std::uint64_t counter,
                                     FolderNames& names, FolderVisits& visits, int depth) {
    for (const RecordRef child : engine.children(folder)) {
        // A true checkpoint ends this folder's loop, and the counter reached so far is returned.
        if (control.saveCheckpoint()) break;
        host.progressPosition(static_cast<std::int64_t>(counter));
        const std::u16string name = trimmed(engine.name(child));
        if (engine.isFolder(child)) {
            // A folder the engine will not enter, one already visited or one too deep is skipped
            // with everything under it, and its files never reach the counter.
            if (!engine.entersFolder(child) || !visits.enter(child, depth)) continue;
            // A folder with a blank name gets no folder of its own. Its content merges into the
            // current one and shares its names, so clashes get numbered suffixes.
            if (name.empty()) {
                counter = walkFolder(child, path, counter, names, visits, depth + 1);
                continue;
            }
            const std::filesystem::path subfolder = makeSubfolder(path, safeHostName(name), names);
            // A folder that cannot be made still has its files counted; they fail to open.
            FolderNames inner;
            counter = walkFolder(child, subfolder.empty() ? path / safeHostName(name) : subfolder, counter, inner,
                                 visits, depth + 1);
        } else {
            // Every file advances the counter, so progress moves even for files the engine does
            // not write.
            ++counter;
            if (engine.writesFile(child)) saveFile(child, path, names);
        }
    }
    return counter;
}

SaveResult SaveDriver::saveFile(RecordRef file, const std::filesystem::path& folder, FolderNames& names,
                                std::filesystem::path* written) {
    // The target is reported through `written` before saving, so the caller has it even when the
    // save fails.
    const std::filesystem::path target = fileTarget(folder, safeHostName(trimmed(engine.name(file))), names);
    if (written) *written = target;
    host.status("saving File  " + target.string());
    // Kilobytes come from integer division: 1500 bytes shows "1 kb". The line is cleared after the
    // save.
    host.fileSizeLine("File size: " + std::to_string(engine.sizeForSaving(file) / 1024) + " kb");
    const SaveResult result = engine.isLink(file) ? saveLink(file, target) : engine.saveOneFile(file, target);
    host.fileSizeLine("");
    // A problem text can come with a written file, so problems are recorded apart from the success
    // and failure counts.
    if (result.written) {
        ++totals.files;
        totals.bytes += result.bytes;
    } else {
        ++totals.failures;
    }
    if (!result.problem.empty()) {
        host.status(result.problem);
        totals.problems.push_back(result.problem);
    }
    return result;
}

SaveResult SaveDriver::saveLink(RecordRef link, const std::filesystem::path& target) {
    SaveResult result;
    const std::optional<std::string> text = engine.linkTarget(link);
    // An unreadable or empty target returns before anything is created.
    if (!text || text->empty()) {
        result.problem = "the link " + target.string() + " is not saved: its target cannot be read";
        return result;
    }
    const EntryFacts facts = engine.facts(link);
    const auto moment = [](const std::optional<Timestamp>& stamp) { return stamp ? stamp->utc() : std::nullopt; };
    const int error = createSymbolicLink(target, *text, moment(facts.accessed), moment(facts.modified));
    // These three errors are reported as the output file system not holding links. Any other error
    // is reported by its strerror text.
    if (error == EPERM || error == ENOTSUP || error == ENOSYS)
        result.problem = "the link " + target.string() + " is not saved: the output folder's file system cannot hold links";
    else if (error != 0)
        result.problem = "the link " + target.string() + " is not saved: " + std::strerror(error);
    result.written = error == 0;
    return result;
}

SaveResult SaveDriver::saveSingleFile(RecordRef file, const std::filesystem::path& outputFolder) {
    if (outputFolder.empty()) {
        host.message("Please select valid output folder");
        return {};
    }
    // With a fresh name set, only fileTarget's lstat check meets existing entries, and an existing
    // regular file of that name is replaced.
    FolderNames names;
    std::filesystem::path target;
    const SaveResult result = saveFile(file, outputFolder, names, &target);
    // Nothing written for a reason the engine gave: the reason, not the path.
    host.message(!result.written && !result.problem.empty() ? result.problem
                                                            : "file is dumped in path  :  " + target.string() + "   ");
    return result;
}

void SaveDriver::saveChecked(const ResultTree& tree, const std::filesystem::path& outputFolder) {
    // Unlike saveCheckedAfterQuestion, this does no output-folder check, no count, no question and
    // no closing message.
    saveChosen(tree, gatherChecked(tree), outputFolder);
}

SaveDriver::FolderOutcome SaveDriver::saveCheckedAfterQuestion(const ResultTree& tree,
                                                              const std::filesystem::path& outputFolder) {
    if (outputFolder.empty()) {
        host.message("Please select valid output folder");
        return FolderOutcome::NoOutputFolder;
    }
    control.startSaving();
    const std::vector<Chosen> chosen = gatherChecked(tree);
    const std::uint64_t count = countChosen(tree, chosen);
    host.progressRange(0, static_cast<std::int64_t>(count));
    if (!host.question(countQuestion(engine.kind(), count))) return FolderOutcome::Declined;
    saveChosen(tree, chosen, outputFolder);
    host.progressPosition(static_cast<std::int64_t>(count));
    host.finished("work done");
    return FolderOutcome::Done;
}

// A checked item is taken whole; an unchecked one is looked into, since a folder with
// some checked items below it counts as unchecked.
std::vector<SaveDriver::Chosen> SaveDriver::gatherChecked(const ResultTree& tree) const {
    std::vector<Chosen> chosen;
    std::vector<Chosen> pending;
    // The stack is seeded with the root items. Children are pushed reversed so they pop in tree
    // order, which makes the choice depth-first in the order the tree shows.
    for (TreeItem top = tree.firstChild(kNoItem); top != kNoItem; top = tree.nextSibling(top)) pending.push_back({top, {}});
    while (!pending.empty()) {
        Chosen current = pending.back();
        pending.pop_back();
        const RecordRef record = tree.getItemData(current.item);
        const bool hasRecord = engine.isValidRecord(record);
        if (hasRecord && tree.getCheck(current.item)) {
            chosen.push_back(current);
            continue;
        }
        std::vector<TreeItem> inner = current.folders;
        // An unchecked item with a record joins its descendants' folder chain, unless it is a root
        // item, whose name never appears in the output path. For example, with root R, unchecked
        // folder F under it and checked file x in F, x is chosen with folders [F].
        if (hasRecord && tree.parentItem(current.item) != kNoItem) inner.push_back(current.item);
        std::vector<Chosen> children;
        for (TreeItem child = tree.firstChild(current.item); child != kNoItem; child = tree.nextSibling(child))
            children.push_back({child, inner});
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return chosen;
}

std::uint64_t SaveDriver::countChosen(const ResultTree& tree, const std::vector<Chosen>& chosen) const {
    std::uint64_t count = 0;
    for (const Chosen& item : chosen) {
        const RecordRef record = tree.getItemData(item.item);
        // A file counts one, an enterable folder counts every file countFiles finds below it, and
        // a folder the engine will not enter counts nothing.
        if (!engine.isFolder(record))
            ++count;
        else if (engine.entersFolder(record))
            count += countFiles(record);
    }
    return count;
}

// Each chosen item is saved under the folders that lead to it; the file counter runs
// on across them, so the progress covers the whole choice.
void SaveDriver::saveChosen(const ResultTree& tree, const std::vector<Chosen>& chosen,
                            const std::filesystem::path& outputFolder) {
    control.startSaving();
    // Names are shared per host folder across all chosen items, so two items landing in one folder
    // get distinct names. Folders made for a chain of ancestor items are remembered by that chain,
    // so each is made only once.
    std::map<std::filesystem::path, FolderNames> namesByFolder;
    std::map<std::vector<TreeItem>, std::filesystem::path> madeFolders;
    std::uint64_t counter = 0;
    for (const Chosen& item : chosen) {
        if (control.saveCheckpoint()) break;
        std::filesystem::path folder = outputFolder;
        std::vector<TreeItem> chain;
        for (const TreeItem step : item.folders) {
            chain.push_back(step);
            auto made = madeFolders.find(chain);
            if (made == madeFolders.end()) {
                const std::string name = safeHostName(trimmed(tree.itemText(step)));
                const auto subfolder = makeSubfolder(folder, name, namesByFolder[folder]);
                // As in walkFolder, a folder that cannot be made still gives a path, and the items
                // under it are aimed there.
                made = madeFolders.emplace(chain, subfolder.empty() ? folder / name : subfolder).first;
            }
            folder = made->second;
        }
        const RecordRef record = tree.getItemData(item.item);
        if (engine.isFolder(record)) {
            if (!engine.entersFolder(record)) continue;
            // A top-level folder stands for the volume itself (ext's "ROOT"): its
            // content goes straight into the output folder.
            const std::u16string name = tree.parentItem(item.item) == kNoItem ? u"" : trimmed(engine.name(record));
            std::filesystem::path target = folder;
            if (!name.empty()) {
                const auto subfolder = makeSubfolder(folder, safeHostName(name), namesByFolder[folder]);
                target = subfolder.empty() ? folder / safeHostName(name) : subfolder;
            }
            // The walk claims names from the target's shared set and carries on the running
            // counter.
            counter = walk(record, target, counter, namesByFolder[target]);
        } else {
            // As in walkFolder, the position is set before the counter moves, and files the engine
            // does not write still count.
            host.progressPosition(static_cast<std::int64_t>(counter));
            ++counter;
            if (engine.writesFile(record)) saveFile(record, folder, namesByFolder[folder]);
        }
    }
}

}  // namespace quillon
