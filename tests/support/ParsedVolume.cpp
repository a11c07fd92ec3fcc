// A fixture's volume parsed by its engine as the results screen parses it.
#include "support/ParsedVolume.h"
#include "support/Sha256.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "disk/openImage.h"
#include "base/NameCodec.h"
#include "results/FolderVisits.h"
#include "volumes/Partition.h"

namespace quillon::test {

std::unique_ptr<ParsedVolume> parseVolume(const std::filesystem::path& image, int index, bool deep,
                                          RecoveryMode mode) {
    auto parsed = std::make_unique<ParsedVolume>();
    // Each failure below records a test failure and returns null, so callers must check the
    // pointer.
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
    // The number is the index, so volume 0 gets the item text "Volume 0".
    volume.volumeNumber = std::to_string(index);
    // prepare fails when no engine can be made for the volume's file system.
    if (!parsed->prepare(*parsed->reader, parsed->host, volume, u"Volume " + utf8ToUtf16(volume.volumeNumber))) {
        ADD_FAILURE() << "no engine for " << volume.fileSystem;
        return nullptr;
    }
    parsed->parse(parsed->host, mode);
    return parsed;
}

std::vector<std::u16string> ParsedVolume::topLevelLabels() const {
    std::vector<std::u16string> out;
    // Labels come from the result tree in sibling order, not from the engine's records.
    for (TreeItem item = tree.firstChild(engine->volumeItem); item != kNoItem; item = tree.nextSibling(item))
        out.push_back(tree.itemText(item));
    return out;
}

std::map<std::string, RecordRef> ParsedVolume::allEntries() const {
    std::map<std::string, RecordRef> out;
    // An explicit stack, depth first; the map sorts the paths, so visiting order does not matter,
    // and a path seen twice keeps the last record.
    std::vector<std::pair<std::string, RecordRef>> pending;
    for (const RecordRef record : topLevel()) pending.push_back({utf16ToUtf8(engine->name(record)), record});
    FolderVisits visits;
    while (!pending.empty()) {
        const auto [path, record] = pending.back();
        pending.pop_back();
        out[path] = record;
        // A folder is descended only if the engine enters it and `visits` accepts it; files and
        // skipped folders stay as leaves.
        if (!engine->isFolder(record) || !engine->entersFolder(record) || !visits.enter(record, 0)) continue;
        for (const RecordRef child : engine->children(record))
            pending.push_back({path + "/" + utf16ToUtf8(engine->name(child)), child});
    }
    return out;
}

std::map<std::string, Listed> listingOf(const ParsedVolume& volume) {
    std::map<std::string, Listed> out;
    for (const auto& [path, record] : volume.allEntries())
        if (path.rfind("ORPHAN_ENTRY", 0) != 0)
            out[path] = Listed{volume.engine->isFolder(record), volume.engine->isDeleted(record)};
    return out;
}

std::map<std::string, Listed> flsListing(std::istream& lines) {
    std::map<std::string, Listed> out;
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string path = line.substr(tab + 1);
        const auto slash = path.rfind('/');
        // The colon is looked for after the last slash only, so "Docs/a.txt:Zone" becomes
        // "Docs/a.txt" and the stream collapses onto its file.
        const auto colon = path.find(':', slash == std::string::npos ? 0 : slash);
        if (colon != std::string::npos) path.resize(colon);
        if (path == "$MFT" || path.rfind("$OrphanFiles", 0) == 0) continue;
        // line[2] is the letter after the slash: "d/d" marks a folder, "-/r" a file; " * "
        // anywhere marks a deleted entry.
        out[path] = Listed{line[2] == 'd', line.find(" * ") != std::string::npos};
    }
    return out;
}

std::map<std::string, Listed> flsListing(const std::string& name) {
    std::ifstream in(std::filesystem::path(QUILLON_EXPECT_DIR) / name);
    return flsListing(in);
}

void expectSameListing(const std::map<std::string, Listed>& ours, const std::map<std::string, Listed>& theirs) {
    for (const auto& [path, listed] : theirs) {
        const auto found = ours.find(path);
        // A path missing from ours stops the test, while each path only we list is reported
        // separately.
        ASSERT_NE(found, ours.end()) << path;
        EXPECT_EQ(found->second, listed) << path;
    }
    for (const auto& [path, listed] : ours) EXPECT_TRUE(theirs.count(path)) << "only we list " << path;
}

std::string sha256Of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    Sha256 hash;
    std::vector<char> buffer(1 << 16);
    // The last, partial read fails but still has a gcount, so its bytes are hashed too: a
    // 100000-byte file is hashed as 65536 then 34464 bytes.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        hash.update(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(in.gcount()));
    return hash.hex();
}

std::vector<ExpectedFile> expectedFiles(const std::string& name) {
    std::ifstream in(std::filesystem::path(QUILLON_EXPECT_DIR) / name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<ExpectedFile> files;
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find("  ");
        const auto second = line.find("  ", first + 2);
        // Fields are separated by two spaces, so the path, taken to the end of the line, may
        // contain single spaces; a size of "-" is read as 0.
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string size = line.substr(first + 2, second - first - 2);
        files.push_back({line.substr(0, first), size == "-" ? 0 : std::stoull(size), line.substr(second + 2)});
    }
    return files;
}

}  // namespace quillon::test
