// A read-only handle on an image file with positioned reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/SectorSource.h"

namespace quillon {

// Image files held in memory under made-up paths. While a set is in use, every
// ImageFile opens from it alone and never from the host, so a whole reader (its
// parents and extent files included) can be driven from bytes: fuzzing and tests.
class MemoryFiles {
public:
    // The bytes must outlive every file opened from them.
    void add(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
    const std::span<const std::uint8_t>* find(const std::filesystem::path& path) const;
    // The files directly in `folder`.
    std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) const;

    // Puts the set in use for its lifetime; one at a time, set up by one thread.
    class Use {
    public:
        explicit Use(const MemoryFiles& files);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
    };

private:
    std::map<std::filesystem::path, std::span<const std::uint8_t>> files;
};

// What readers ask of the folder an image lies in (a split image's other pieces),
// answered from the MemoryFiles in use when there are, else from the host.
bool imageFileExists(const std::filesystem::path& path);
std::optional<std::uint64_t> imageFileSize(const std::filesystem::path& path);
std::vector<std::filesystem::path> imageFolderFiles(const std::filesystem::path& folder);

// Whether `length` bytes from `offset` on lie inside a file of `size` bytes.
inline bool fitsInFile(std::uint64_t offset, std::uint64_t length, std::int64_t size) {
    const auto end = static_cast<std::uint64_t>(size);
    return offset <= end && length <= end - offset;
}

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
    bool isOpen() const { return fd >= 0 || memory != nullptr; }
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
    const std::uint8_t* memory = nullptr;  // a file of the MemoryFiles in use
    std::int64_t length = 0;
    std::string error;
};

}  // namespace quillon
