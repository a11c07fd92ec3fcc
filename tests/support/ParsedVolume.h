// A fixture's volume parsed by its engine as the results screen parses it, and the
// entries below it walked the way a listing walks them.
#pragma once

#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "disk/readWriteInterface.h"
#include "results/VolumeWorkspace.h"
#include "support/RecordingHost.h"

namespace quillon::test {

struct ParsedVolume : VolumeWorkspace {
    std::unique_ptr<readWriteInterface> reader;
    RecordingHost host;

    std::vector<std::u16string> topLevelLabels() const;
    // Every entry below the volume item by its "/"-joined UTF-8 path, descending into
    // every folder the engine enters.
    std::map<std::string, RecordRef> allEntries() const;
};

// Opens `image`, takes volume `index` of its standard scan (of the deep scan when
// `deep`, for bare volumes) and parses it.
std::unique_ptr<ParsedVolume> parseVolume(const std::filesystem::path& image, int index = 0, bool deep = false,
                                          RecoveryMode mode = RecoveryMode::Standard);

// What a listing says of an entry.
struct Listed {
    bool folder = false;
    bool deleted = false;
    bool operator==(const Listed&) const = default;
};
// Our listing, without the orphan folder (The Sleuth Kit keeps orphans elsewhere).
std::map<std::string, Listed> listingOf(const ParsedVolume& volume);
// `fls -r -p` lines: "r/r 77-128-2:<TAB>Docs/readme.txt", "-/r * 81-128-2:<TAB>...".
// Named streams ("file:stream") name their file; $MFT and $OrphanFiles are left out.
std::map<std::string, Listed> flsListing(std::istream& lines);
// The same, of the expect file `name`.
std::map<std::string, Listed> flsListing(const std::string& name);
// Both listings name the same entries with the same states.
void expectSameListing(const std::map<std::string, Listed>& ours, const std::map<std::string, Listed>& theirs);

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
