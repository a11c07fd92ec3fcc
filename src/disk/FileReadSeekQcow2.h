// Reader of QCOW2 images (versions 2 and 3): the active layer through its L1 and
// L2 tables, compressed clusters (deflate or zstd), zero clusters, extended L2
// entries with subclusters, and a backing file (raw or QCOW2) under it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/Decompressor.h"
#include "disk/LayeredReader.h"
#include "disk/Qcow2Header.h"
#include "disk/TableCache.h"

namespace quillon {

class FileReadSeekQcow2 : public LayeredReader {
public:
    // L1 tables larger than this (32 MiB) are damage.
    static constexpr std::uint64_t kMaxL1Bytes = 32 << 20;

    explicit FileReadSeekQcow2(WorkerHost* host = nullptr);
    ~FileReadSeekQcow2() override;

    // Never tells the host; why it failed is in `refusal`. Encrypted images and images
    // whose data lies in a separate file are refused.
    bool open(const std::filesystem::path& path) override;
    std::string formatName() const override;
    std::vector<ImageDetail> details() const override;

    Qcow2Header header;
    Qcow2Extensions extensions;
    std::string backingName;

protected:
    SectorMapping mapSector(std::int64_t sector) const override;

private:
    using L2Table = std::vector<std::uint64_t>;
    class CompressedClusters;

    bool readL1(std::string& problem);
    bool readBackingName(std::string& problem);
    bool openBacking(const std::filesystem::path& path);
    bool refuse(const std::filesystem::path& path, const std::string& problem);

    bool extendedL2() const { return (header.incompatible & Qcow2Header::kExtendedL2) != 0; }
    // The L2 table covering `cluster`: null when there is none (nothing allocated), an
    // empty table when it cannot be read.
    const L2Table* tableFor(std::uint64_t cluster) const;
    // What the image does not hold: the backing file's, or zeros.
    SectorMapping notHeld(std::int64_t sector, std::int64_t run) const;
    SectorMapping mapStandard(std::int64_t sector, const L2Table& table, std::uint64_t index, std::uint64_t within,
                              std::int64_t run) const;
    SectorMapping mapSubclusters(std::int64_t sector, const L2Table& table, std::uint64_t index, std::uint64_t within,
                                 std::int64_t run) const;

    std::uint64_t clusterSize = 0;
    std::uint64_t l2Entries = 0;
    // Words per L2 entry: 2 with extended entries (the entry, then its subcluster bitmap).
    std::uint64_t entryWords = 1;
    std::vector<std::uint64_t> l1;
    mutable TableCache<L2Table> tables{2};
    std::unique_ptr<CompressedClusters> compressed;
};

}  // namespace quillon
