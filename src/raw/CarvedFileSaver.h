// Saving carved files: each checked file item (every file of a checked category) is
// read from the volume, `length` bytes at its start, and written under its label into
// a folder named after its category.
#pragma once

#include <filesystem>

#include "raw/myJpg.h"
#include "results/SaveDriver.h"

namespace quillon {

class readWriteInterface;
class WorkerControl;
class WorkerHost;

class CarvedFileSaver {
public:
    // The reader is the engine's, its volumeBase still on the volume.
    CarvedFileSaver(const myJpg& engine, readWriteInterface& reader, WorkerControl& control, WorkerHost& host)
        : engine(engine), reader(reader), control(control), host(host) {}

    // The found files the tree's check marks choose, in tree order.
    std::vector<TreeItem> checkedFiles(const ResultTree& tree) const;
    void saveChecked(const ResultTree& tree, const std::filesystem::path& outputFolder);
    // One found file into `folder`; false when it could not be read or written.
    bool saveFile(std::size_t index, const std::u16string& label, const std::filesystem::path& folder,
                  FolderNames& names);

    const SaveSummary& summary() const { return totals; }

private:
    const myJpg& engine;
    readWriteInterface& reader;
    WorkerControl& control;
    WorkerHost& host;
    SaveSummary totals;
};

}  // namespace quillon
