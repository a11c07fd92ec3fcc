// A read-only handle on an image file with positioned reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "disk/SectorSource.h"

namespace quillon {

class ImageFile : public SectorSource {
public:
    ImageFile() = default;
    ~ImageFile() override;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ImageFile(ImageFile&& other) noexcept;
    ImageFile& operator=(ImageFile&& other) noexcept;

    // Opens for reading only: nothing in this program ever writes an image.
    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return fd >= 0; }
    // The error of the last failed open, as text.
    const std::string& lastError() const { return error; }

    std::int64_t size() const { return length; }

    // Reads up to `count` bytes at `position`; returns how many were read (short at
    // the end of the file or on an I/O error, 0 for a negative position).
    std::size_t readAt(std::int64_t position, void* buffer, std::size_t count) const;
    // readAt with what could not be read zeroed.
    bool fill(std::int64_t position, void* out, std::size_t count) const override;

private:
    int fd = -1;
    std::int64_t length = 0;
    std::string error;
};

}  // namespace quillon
