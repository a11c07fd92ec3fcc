// A fixture's volume parsed by its engine as the results screen parses it, and the
// entries below it walked the way a listing walks them.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/WorkerControl.h"
#include "controls/CheckTree.h"
#include "controls/IconProvider.h"
#include "disk/readWriteInterface.h"
#include "fs/RecoveryEngine.h"
#include "support/RecordingHost.h"

namespace quillon::test {

struct ParsedVolume {
    std::unique_ptr<readWriteInterface> reader;
    RecordingHost host;
    WorkerControl control;
    CheckTree tree;
    IconProvider icons;
    std::unique_ptr<RecoveryEngine> engine;

    // Top-level records as the tree shows them under the volume item.
    std::vector<RecordRef> topLevel() const;
    std::vector<std::u16string> topLevelLabels() const;
    // Every entry below the volume item by its "/"-joined UTF-8 path, descending into
    // every folder the engine enters.
    std::map<std::string, RecordRef> allEntries() const;
};

// Opens `image`, takes volume `index` of its standard scan (of the deep scan when
// `deep`, for bare volumes) and parses it.
std::unique_ptr<ParsedVolume> parseVolume(const std::filesystem::path& image, int index = 0, bool deep = false);

// SHA-256 of a file's bytes, in hex (sha256sum).
std::string sha256Of(const std::filesystem::path& path);

// "SHA  SIZE  PATH" lines of an expect file.
struct ExpectedFile {
    std::string sha;
    std::uint64_t size = 0;
    std::string path;
};
std::vector<ExpectedFile> expectedFiles(const std::string& name);

}  // namespace quillon::test
