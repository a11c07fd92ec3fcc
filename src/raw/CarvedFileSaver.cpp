// Saving carved files from the volume into the output folder.
#include "raw/CarvedFileSaver.h"

#include <map>
#include <vector>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"
#include "fs/OutputFile.h"

namespace quillon {

namespace {

constexpr std::int64_t kChunk = 1 << 20;

}  // namespace

// A file item is chosen when it or any item above it is checked, so a checked
// category takes all its files even where check marks do not propagate.
std::vector<TreeItem> CarvedFileSaver::checkedFiles(const ResultTree& tree) const {
    // Collects the chosen file items in tree order with an explicit stack instead of recursion;
    // each visit carries whether an ancestor was checked.
    std::vector<TreeItem> chosen;
    struct Visit {
        TreeItem item;
        bool inherited;
    };
    std::vector<Visit> stack;
    std::vector<Visit> level;
    for (TreeItem top = tree.firstChild(kNoItem); top != kNoItem; top = tree.nextSibling(top)) level.push_back({top, false});
    stack.assign(level.rbegin(), level.rend());
    while (!stack.empty()) {
        const Visit visit = stack.back();
        stack.pop_back();
        const bool checked = visit.inherited || tree.getCheck(visit.item);
        const ItemData data = tree.getItemData(visit.item);
        // Only a childless item whose data indexes foundFiles counts as a file. Any other item,
        // even one with a valid index but children, is descended into and passes its checked state
        // down.
        if (data >= 0 && static_cast<std::size_t>(data) < engine.foundFiles().size() && !tree.hasChildren(visit.item)) {
            if (checked) chosen.push_back(visit.item);
            continue;
        }
        level.clear();
        for (TreeItem child = tree.firstChild(visit.item); child != kNoItem; child = tree.nextSibling(child))
            level.push_back({child, checked});
        stack.insert(stack.end(), level.rbegin(), level.rend());
    }
    return chosen;
}

void CarvedFileSaver::saveChecked(const ResultTree& tree, const std::filesystem::path& outputFolder) {
    const std::vector<TreeItem> chosen = checkedFiles(tree);
    control.startSaving();
    host.progressRange(0, static_cast<std::int64_t>(chosen.size()));
    FolderNames categoryNames;
    // Each category's target folder is worked out once; later files of that category reuse it.
    std::map<std::u16string, std::filesystem::path> folders;
    // Every target folder keeps its own FolderNames, shared by all files saved into it, and that
    // set is passed to fileTarget.
    std::map<std::filesystem::path, FolderNames> namesByFolder;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (control.saveCheckpoint()) break;
        host.progressPosition(static_cast<std::int64_t>(i));
        const auto index = static_cast<std::size_t>(tree.getItemData(chosen[i]));
        const myJpg::FoundFile& file = engine.foundFiles()[index];
        const std::u16string category = trimmed(engine.entries.at(file.entry).category);
        auto folder = folders.find(category);
        if (folder == folders.end()) {
            std::filesystem::path target = outputFolder;
            // An empty category, after trimming, saves straight into outputFolder.
            if (!category.empty()) {
                const std::string name = safeHostName(category);
                target = makeSubfolder(outputFolder, name, categoryNames);
                // If makeSubfolder gives an empty path, the plain safe name under outputFolder is
                // used instead.
                if (target.empty()) target = outputFolder / name;
            }
            folder = folders.emplace(category, target).first;
        }
        saveFile(index, tree.itemText(chosen[i]), folder->second, namesByFolder[folder->second]);
    }
    host.progressPosition(static_cast<std::int64_t>(chosen.size()));
}

bool CarvedFileSaver::saveFile(std::size_t index, const std::u16string& label, const std::filesystem::path& folder,
                               FolderNames& names) {
    const myJpg::FoundFile& file = engine.foundFiles().at(index);
    const std::filesystem::path target = fileTarget(folder, safeHostName(trimmed(label)), names);
    host.status("saving File  " + target.string());
    OutputFile out;
    bool ok = out.create(target);
    // The buffer holds at most kChunk bytes, and none for a zero or negative length; such a file
    // is created empty and, if that succeeds, counted as saved.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(kChunk, std::max<std::int64_t>(file.length, 0))));
    reader.seek(file.start, 0);
    // Copies in pieces of at most 1 MiB: a 2.5 MiB file is read as 1 MiB, 1 MiB, then 0.5 MiB.
    for (std::int64_t done = 0; ok && done < file.length;) {
        if (control.saveCheckpoint()) {
            // A stop during copying counts the file as a failure.
            ok = false;
            break;
        }
        const auto count = static_cast<std::uint32_t>(std::min(kChunk, file.length - done));
        ok = reader.read(buffer.data(), count) && out.write(buffer.data(), count);
        done += count;
    }
    out.close();
    // Success needs every read and write and the close to succeed; only then are files and bytes
    // added to the totals.
    if (ok && !out.failed()) {
        ++totals.files;
        totals.bytes += static_cast<std::uint64_t>(file.length);
        return true;
    }
    ++totals.failures;
    return false;
}

}  // namespace quillon
