// Reader of Expert Witness (E01) images through libewf: the segment files .E01,
// .E02, ... found from the first, the media read through the library, the case
// details and the hashes recorded at acquisition. libewf stays inside this reader.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/ByteView.h"
#include "disk/SectorMappedReader.h"

namespace quillon {

// The first bytes of an E01 segment file and of an Ex01 (EWF version 2) one.
bool looksLikeEwf(ByteView head);

class FileReadSeekEwf : public SectorMappedReader {
public:
    explicit FileReadSeekEwf(WorkerHost* host = nullptr);
    ~FileReadSeekEwf() override;

    // Never tells the host; why it failed is in `refusal`.
    bool open(const std::filesystem::path& path) override;
    std::string formatName() const override;
    std::int64_t logicalSectorSize() const override { return bytesPerSector; }
    std::vector<ImageDetail> details() const override;
    std::vector<StoredHash> storedHashes() const override { return hashes; }

    std::vector<std::filesystem::path> segments;
    std::int64_t bytesPerSector = kSectorSize;

protected:
    SectorMapping mapSector(std::int64_t sector) const override;

private:
    class Media;

    bool refuse(const std::filesystem::path& path, const std::string& problem);

    std::unique_ptr<Media> media;
    std::string format;
    std::vector<ImageDetail> acquisition;
    std::vector<StoredHash> hashes;
};

}  // namespace quillon
