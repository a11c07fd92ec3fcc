// Saving what the user chose: a folder's contents with its subfolders, a single file,
// or every checked item. Written once for every kind; the engine only reads content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ResultTree.h"
#include "fs/RecoveryEngine.h"
#include "results/FolderVisits.h"
#include "results/SafeName.h"

namespace quillon {

class WorkerControl;
class WorkerHost;

struct SaveSummary {
    std::uint64_t files = 0;     // files written
    std::uint64_t bytes = 0;
    std::uint64_t failures = 0;  // files that could not be created or read
    std::vector<std::string> problems;  // what the failures said of themselves, in order
};

class SaveDriver {
public:
    SaveDriver(RecoveryEngine& engine, WorkerControl& control, WorkerHost& host)
        : engine(engine), control(control), host(host) {}

    // Files (not folders) anywhere below a folder, as the engine links them; each
    // folder is counted once.
    std::uint64_t countFiles(RecordRef folder) const;

    enum class FolderOutcome { NoOutputFolder, NotAFolder, Declined, Done };
    // Counts, asks, then writes the folder's contents (not the folder itself) into
    // the output folder; "work done" at the end.
    FolderOutcome saveFolder(RecordRef folder, const std::filesystem::path& outputFolder);
    // The recursive part: returns the file counter after the folder. Each folder is
    // entered once, however the engine links them.
    std::uint64_t walk(RecordRef folder, const std::filesystem::path& path, std::uint64_t counter);
    std::uint64_t walk(RecordRef folder, const std::filesystem::path& path, std::uint64_t counter, FolderNames& names);
    // Writes one file into the output folder and says where.
    SaveResult saveSingleFile(RecordRef file, const std::filesystem::path& outputFolder);
    // Every checked item of the tree: a checked folder with its whole subtree, a
    // checked file alone, each under the folders that lead to it.
    void saveChecked(const ResultTree& tree, const std::filesystem::path& outputFolder);
    // The same after counting the files and asking as a folder save does; "work done"
    // at the end.
    FolderOutcome saveCheckedAfterQuestion(const ResultTree& tree, const std::filesystem::path& outputFolder);

    // One file into a folder, counted in the summary, without any message.
    SaveResult saveFile(RecordRef file, const std::filesystem::path& folder, FolderNames& names,
                        std::filesystem::path* written = nullptr);

    const SaveSummary& summary() const { return totals; }

private:
    // A link is made as a link holding its target, with the entry's times.
    SaveResult saveLink(RecordRef link, const std::filesystem::path& target);

    struct Chosen {
        TreeItem item = kNoItem;
        std::vector<TreeItem> folders;  // the tree folders between the volume item and it
    };
    std::vector<Chosen> gatherChecked(const ResultTree& tree) const;
    std::uint64_t countChosen(const ResultTree& tree, const std::vector<Chosen>& chosen) const;
    std::uint64_t walkFolder(RecordRef folder, const std::filesystem::path& path, std::uint64_t counter,
                             FolderNames& names, FolderVisits& visits, int depth);
    void saveChosen(const ResultTree& tree, const std::vector<Chosen>& chosen, const std::filesystem::path& outputFolder);

    RecoveryEngine& engine;
    WorkerControl& control;
    WorkerHost& host;
    SaveSummary totals;
};

}  // namespace quillon
