// Reader of a raw disk split into numbered pieces ("disk.001", "disk.002", ... or
// "disk.aa", "disk.ab", ...), opened as one disk from its first piece.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/SectorMappedReader.h"

namespace quillon {

struct SplitPieces {
    std::vector<std::filesystem::path> pieces;  // in order, the first included
    std::uint64_t missingCount = 0;             // absent pieces between them
    std::vector<std::string> missing;           // the names of the first few of those
};

// The pieces of the set `first` begins: its last extension is two or more digits
// (000 or 001 first, 00 or 01 first with two) or letters ("aa" first), and later
// pieces with the same stem and suffix width lie beside it. nullopt when `first` is
// no first piece or has no later one.
std::optional<SplitPieces> findSplitPieces(const std::filesystem::path& first);

class FileReadSeekSplitRaw : public SectorMappedReader {
public:
    explicit FileReadSeekSplitRaw(WorkerHost* host = nullptr);
    ~FileReadSeekSplitRaw() override;

    // Never tells the host; why it failed is in `refusal`.
    bool open(const std::filesystem::path& path) override;
    std::string formatName() const override;
    std::vector<ImageDetail> details() const override;

    std::vector<std::filesystem::path> pieces;

protected:
    SectorMapping mapSector(std::int64_t sector) const override;

private:
    class Joined;
    bool refuse(const std::filesystem::path& path, const std::string& problem);

    std::unique_ptr<Joined> joined;
};

}  // namespace quillon
