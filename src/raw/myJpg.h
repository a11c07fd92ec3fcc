// The signature-carving engine: reads a volume block by block, recognises starting
// signatures at their offset in every sector and ending signatures anywhere after a
// start, decides where each found file starts and how long it is, and lists the found
// files in the tree under one item per category.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "raw/SignatureKey.h"
#include "raw/SignatureTable.h"
#include "raw/formats/CandidateBytes.h"
#include "base/IconProvider.h"
#include "base/ResultTree.h"

namespace quillon {

class readWriteInterface;
class WorkerControl;
class WorkerHost;

class myJpg {
public:
    static constexpr std::int64_t kStep = 512;
    static constexpr std::int64_t kBlockSize = 0x100000;
    static constexpr char16_t kRootText[] = u"RAW RECOVERY ";

    // Whether a find was walked by its type's format check.
    enum class Check { None, Passed, Failed };

    struct FoundFile {
        std::int64_t start = 0;   // volume-relative byte offset
        std::int64_t length = 0;  // bytes
        std::size_t entry = 0;
        Check check = Check::None;
        std::u16string extension;  // the check's closer name; empty: the entry's
        std::int64_t volumeStart = 0;  // where it starts on the volume, which names it
    };

    // The reader's volumeBase is set to the volume's start by whoever runs the engine.
    myJpg(readWriteInterface& reader, WorkerHost& owner, WorkerControl& control)
        : reader(reader), owner(owner), control(control), candidate(reader) {}

    bool buildSignatureTable();
    std::optional<SectorMatch> matchSector(const std::uint8_t* sector) const;
    // The whole scan; false (after "not properly initialized") when there is nothing to
    // look for or no memory for the block buffer.
    bool carve(const std::filesystem::path& outputPath);

    // "%lld ." and the extension: the found file's name, as its item shows it.
    std::u16string fileName(const FoundFile& file) const;
    const std::vector<FoundFile>& foundFiles() const { return found; }
    const std::map<std::u16string, std::int64_t>& categoryCounts() const { return counts; }

    // Handed in before carve.
    std::vector<SearchKey> keys;
    std::vector<CarveEntry> entries;
    std::int64_t volumeSize = 0;  // bytes; a last part short of a MiB is scanned too
    ResultTree* tree = nullptr;
    const IconProvider* icons = nullptr;
    // Where a byte the reader reads lies on the volume, when the reader is not the
    // volume itself (its free space alone); none: the same offset.
    std::function<std::int64_t(std::int64_t)> volumeOffsetOf;

    TreeItem rootItem = kNoItem;

private:
    struct Block {
        const std::uint8_t* data = nullptr;
        std::int64_t start = 0;     // volume offset of data[0]
        std::int64_t bytes = 0;     // the sectors walked
        std::int64_t readable = 0;  // plus the look-ahead an ending signature may reach into
        std::int64_t end() const { return start + bytes; }
    };

    void insertCategories();
    std::int64_t examine(const Block& block, std::int64_t position);
    void openStart(std::size_t entry, std::int64_t position);
    std::int64_t closeEnds(const Block& block, std::int64_t position);
    std::int64_t nextEnd(const Block& block, std::size_t entry, std::int64_t from);
    std::int64_t closeNewest(std::size_t entry, std::int64_t endPosition);
    void closePending();
    std::optional<std::int64_t> sizeFromField(const CarveEntry& entry, const std::uint8_t* sector) const;
    std::int64_t skipFrom(const Block& block, std::int64_t position, const CarveEntry& entry) const;
    std::int64_t addFoundFile(std::int64_t start, std::int64_t length, std::size_t entry, bool ended);
    bool checkFormat(FoundFile& file, bool ended, bool& walkedWhole);

    readWriteInterface& reader;
    WorkerHost& owner;
    WorkerControl& control;

    CandidateBytes candidate;
    SignatureTable table;
    std::vector<std::vector<std::uint8_t>> endSignatures;  // by entry
    std::vector<std::int64_t> startSignatureEnds;          // by entry: offset + length in the sector
    std::int64_t scanBytes = 0;

    // Per entry: its starts waiting for an ending signature, oldest first; where its
    // ending signature may next be; the next one found in the current block.
    std::vector<std::vector<std::int64_t>> pending;
    std::vector<std::int64_t> searchFrom;
    struct EndCache {
        std::int64_t blockStart = -1;
        std::int64_t from = 0;
        std::int64_t found = 0;  // the block's end when there is none
    };
    std::vector<EndCache> endCache;
    std::vector<std::size_t> openEntries;

    std::vector<FoundFile> found;
    std::map<std::u16string, std::int64_t> counts;
};

}  // namespace quillon
