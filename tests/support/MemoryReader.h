// A disk held in memory, for engines tested on bytes laid out by the test itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "disk/readWriteInterface.h"

namespace quillon::test {

class MemoryReader : public readWriteInterface {
public:
    explicit MemoryReader(std::int64_t bytes) : disk(static_cast<std::size_t>(bytes)) {
        diskSectorCount = bytes / kSectorSize;
    }

    bool open(const std::filesystem::path&) override { return true; }
    std::string formatName() const override { return "memory"; }

    bool seek(std::int64_t offset, std::int32_t origin) override {
        position = volumeBase + offset;
        ++seeks;
        return origin == 0 && position >= 0;
    }
    // Bytes beyond the disk read as zeros and fail the read, as the image readers do.
    bool read(void* buffer, std::uint32_t length) override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::memset(out, 0, length);
        const auto size = static_cast<std::int64_t>(disk.size());
        const std::int64_t available = std::clamp<std::int64_t>(size - position, 0, length);
        if (position >= 0 && available > 0) std::memcpy(out, disk.data() + position, static_cast<std::size_t>(available));
        position += length;
        bytesRead += length;
        return available == length;
    }

    void put(std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), disk.begin() + offset);
    }

    std::vector<std::uint8_t> disk;
    std::int64_t position = 0;
    std::int64_t seeks = 0;
    std::int64_t bytesRead = 0;
};

}  // namespace quillon::test
