// Scratch image files for the broken cases.
#include "support/TempDisk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace quillon::test {

namespace {

// The atomic counter keeps names unique within the process, such as disk0.img, disk1.img in a
// quillon-test-<pid> folder; only the files are removed later, not the folder.
std::filesystem::path freshName(const std::string& suffix) {
    static std::atomic<int> counter{0};
    const auto folder = std::filesystem::temp_directory_path() / ("quillon-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder / ("disk" + std::to_string(counter++) + suffix);
}

template <typename T>
void putBytes(TempDisk& disk, std::int64_t offset, T value, bool bigEndian) {
    std::uint8_t bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // Byte i takes shift 8*i little-endian or counts from the top big-endian: 0x11223344
        // becomes 44 33 22 11 or 11 22 33 44.
        const std::size_t shift = 8 * (bigEndian ? sizeof(T) - 1 - i : i);
        bytes[i] = static_cast<std::uint8_t>(value >> shift);
    }
    disk.write(offset, bytes, sizeof(T));
}

}  // namespace

TempDisk TempDisk::sparse(std::int64_t bytes, const std::string& suffix) {
    TempDisk disk(freshName(suffix));
    // Growing an empty file leaves its bytes unwritten, so they read as zeros.
    disk.resize(bytes);
    return disk;
}

TempDisk TempDisk::copyOf(const std::filesystem::path& source, const std::string& suffix) {
    // The source's extension is kept by default, and the copy is made owner-writable because
    // fixture files are read-only.
    TempDisk disk(freshName(suffix.empty() ? source.extension().string() : suffix));
    std::filesystem::copy_file(source, disk.file);
    std::filesystem::permissions(disk.file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return disk;
}

// Builds an MBR with one entry in the first slot: type at 0x1C2, start sector at 0x1C6, sector
// count at 0x1CA, and the boot signature at 510.
TempDisk TempDisk::withVolume(const std::vector<std::uint8_t>& volume, std::uint8_t type, std::uint32_t listedSectors) {
    constexpr std::int64_t kStart = 2048;
    // Rounded up to whole sectors: a 1000-byte volume takes 2 sectors, making a disk of (2048 + 2)
    // * 512 bytes.
    const auto sectors = static_cast<std::int64_t>((volume.size() + 511) / 512);
    TempDisk disk = sparse((kStart + sectors) * 512);
    disk.writeLe32(0x1C6, kStart);
    // A nonzero `listedSectors` lets the table state a size other than the data's.
    disk.writeLe32(0x1CA, listedSectors ? listedSectors : static_cast<std::uint32_t>(sectors));
    disk.write(0x1C2, &type, 1);
    disk.writeLe16(510, 0xAA55);
    disk.write(kStart * 512, volume);
    return disk;
}

// Clearing the source's path stops its destructor from deleting the file now owned here.
TempDisk::TempDisk(TempDisk&& other) noexcept : file(std::move(other.file)) { other.file.clear(); }

TempDisk::~TempDisk() {
    if (file.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

void TempDisk::write(std::int64_t offset, const void* data, std::size_t size) {
    // Opened without O_CREAT, so the file must already exist; a failed open ends only this call.
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, data, size, offset), static_cast<ssize_t>(size));
    ::close(fd);
}

void TempDisk::writeBe32(std::int64_t offset, std::uint32_t value) { putBytes(*this, offset, value, true); }
void TempDisk::writeBe64(std::int64_t offset, std::uint64_t value) { putBytes(*this, offset, value, true); }
void TempDisk::writeLe16(std::int64_t offset, std::uint16_t value) { putBytes(*this, offset, value, false); }
void TempDisk::writeLe32(std::int64_t offset, std::uint32_t value) { putBytes(*this, offset, value, false); }
void TempDisk::writeLe64(std::int64_t offset, std::uint64_t value) { putBytes(*this, offset, value, false); }

std::vector<std::uint8_t> TempDisk::read(std::int64_t offset, std::size_t size) const {
    std::vector<std::uint8_t> bytes(size);
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
        const ssize_t got = ::pread(fd, bytes.data(), size, offset);
        // Shorter than asked at end of file, and empty when pread fails.
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        ::close(fd);
    }
    return bytes;
}

void TempDisk::resize(std::int64_t bytes) {
    // resize_file needs an existing file, so a missing one is created first with owner-only
    // access.
    if (!std::filesystem::exists(file)) {
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
        if (fd >= 0) ::close(fd);
    }
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(bytes));
}

std::vector<std::uint8_t> fileSectors(const std::filesystem::path& path, std::int64_t first, std::int64_t count) {
    // Sectors are 512 bytes: first 2048, count 1 reads bytes 1048576 to 1049087; a short read
    // shrinks the result.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count * 512));
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), first * 512);
        if (got < static_cast<ssize_t>(bytes.size())) bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        ::close(fd);
    }
    return bytes;
}

}  // namespace quillon::test
