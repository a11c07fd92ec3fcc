// Scratch image files for the broken cases: copies of fixtures with patched bytes, or
// sparse files with a few sectors written. Removed when the test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon::test {

class TempDisk {
public:
    // An empty sparse file of `bytes` bytes, named with `suffix` (".vhd", ".img", ...).
    static TempDisk sparse(std::int64_t bytes, const std::string& suffix = ".img");
    // A writable copy of `source`.
    static TempDisk copyOf(const std::filesystem::path& source, const std::string& suffix = "");
    // A disk whose MBR lists `volume` at sector 2048 with partition type `type`, as
    // `listedSectors` long (the volume's own length when 0).
    static TempDisk withVolume(const std::vector<std::uint8_t>& volume, std::uint8_t type, std::uint32_t listedSectors = 0);

    TempDisk(TempDisk&& other) noexcept;
    ~TempDisk();

    const std::filesystem::path& path() const { return file; }

    void write(std::int64_t offset, const void* data, std::size_t size);
    void write(std::int64_t offset, const std::vector<std::uint8_t>& bytes) { write(offset, bytes.data(), bytes.size()); }
    void writeText(std::int64_t offset, const std::string& text) { write(offset, text.data(), text.size()); }
    void writeBe32(std::int64_t offset, std::uint32_t value);
    void writeBe64(std::int64_t offset, std::uint64_t value);
    void writeLe16(std::int64_t offset, std::uint16_t value);
    void writeLe32(std::int64_t offset, std::uint32_t value);
    void writeLe64(std::int64_t offset, std::uint64_t value);
    std::vector<std::uint8_t> read(std::int64_t offset, std::size_t size) const;
    void resize(std::int64_t bytes);

private:
    explicit TempDisk(std::filesystem::path file) : file(std::move(file)) {}
    std::filesystem::path file;
};

// The bytes of sectors [first, first + count) of an image file.
std::vector<std::uint8_t> fileSectors(const std::filesystem::path& path, std::int64_t first, std::int64_t count);

}  // namespace quillon::test
