// A fixture's volume parsed by its engine as the results screen parses it.
#include "support/ParsedVolume.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "disk/openImage.h"
#include "fs/EngineFactory.h"
#include "fs/NameCodec.h"
#include "results/ResultsView.h"
#include "volumes/FsKind.h"
#include "volumes/Partition.h"

namespace quillon::test {

std::unique_ptr<ParsedVolume> parseVolume(const std::filesystem::path& image, int index, bool deep) {
    auto parsed = std::make_unique<ParsedVolume>();
    parsed->reader = openImage(image, parsed->host);
    if (!parsed->reader) {
        ADD_FAILURE() << "cannot open " << image;
        return nullptr;
    }
    std::vector<VolumeInfo> rows;
    Partition partition(*parsed->reader, parsed->host);
    if (deep)
        partition.deepScan(rows);
    else
        partition.standardScan(rows);
    if (index >= static_cast<int>(rows.size())) {
        ADD_FAILURE() << "no volume " << index << " in " << image;
        return nullptr;
    }
    VolumeInfo volume = rows[static_cast<std::size_t>(index)];
    volume.volumeNumber = std::to_string(index);
    parsed->tree.initialise();
    CheckTreeOptions options = parsed->tree.options();
    options.propagateChecks = true;
    parsed->tree.setOptions(options);
    parsed->engine = makeEngine(fsKindOf(volume.fileSystem),
                                EngineContext{*parsed->reader, parsed->host, parsed->control, &parsed->tree,
                                              &parsed->icons, volume, u"Volume " + utf8ToUtf16(volume.volumeNumber)});
    if (!parsed->engine) {
        ADD_FAILURE() << "no engine for " << volume.fileSystem;
        return nullptr;
    }
    runParse(*parsed->engine, parsed->tree, parsed->icons, parsed->control, parsed->host, RecoveryMode::Standard);
    return parsed;
}

std::vector<RecordRef> ParsedVolume::topLevel() const {
    std::vector<RecordRef> out;
    for (TreeItem item = tree.firstChild(engine->volumeItem); item != kNoItem; item = tree.nextSibling(item))
        out.push_back(tree.getItemData(item));
    return out;
}

std::vector<std::u16string> ParsedVolume::topLevelLabels() const {
    std::vector<std::u16string> out;
    for (TreeItem item = tree.firstChild(engine->volumeItem); item != kNoItem; item = tree.nextSibling(item))
        out.push_back(tree.itemText(item));
    return out;
}

std::map<std::string, RecordRef> ParsedVolume::allEntries() const {
    std::map<std::string, RecordRef> out;
    std::vector<std::pair<std::string, RecordRef>> pending;
    for (const RecordRef record : topLevel()) pending.push_back({utf16ToUtf8(engine->name(record)), record});
    while (!pending.empty()) {
        const auto [path, record] = pending.back();
        pending.pop_back();
        out[path] = record;
        if (!engine->isFolder(record) || !engine->entersFolder(record)) continue;
        for (const RecordRef child : engine->children(record))
            pending.push_back({path + "/" + utf16ToUtf8(engine->name(child)), child});
    }
    return out;
}

std::string sha256Of(const std::filesystem::path& path) {
    const std::string command = "sha256sum '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 65> hash{};
    const std::size_t got = pipe ? std::fread(hash.data(), 1, 64, pipe) : 0;
    if (pipe) ::pclose(pipe);
    return std::string(hash.data(), got);
}

std::vector<ExpectedFile> expectedFiles(const std::string& name) {
    std::ifstream in(std::filesystem::path(QUILLON_EXPECT_DIR) / name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<ExpectedFile> files;
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find("  ");
        const auto second = line.find("  ", first + 2);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string size = line.substr(first + 2, second - first - 2);
        files.push_back({line.substr(0, first), size == "-" ? 0 : std::stoull(size), line.substr(second + 2)});
    }
    return files;
}

}  // namespace quillon::test
