// Reading a whole virtual disk through a reader and checking it against a peer's view.
#include "support/DiskCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "support/FixtureImage.h"
#include "support/Sha256.h"

namespace quillon::test {

std::vector<std::uint8_t> readAt(readWriteInterface& reader, std::int64_t offset, std::uint32_t length, bool* ok) {
    // Filled with 0xCC rather than zeros, so a read that leaves bytes untouched cannot pass the
    // all-zero check made on reads past the end.
    std::vector<std::uint8_t> buffer(length, 0xCC);
    // The read is attempted even when the seek fails; `ok` is true only if both calls succeeded.
    const bool seeked = reader.seek(offset, 0);
    const bool read = reader.read(buffer.data(), length);
    if (ok) *ok = seeked && read;
    return buffer;
}

bool allZero(const std::vector<std::uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == 0; });
}

void expectSameDiskAsQemu(readWriteInterface& reader, const std::string& name) {
    SCOPED_TRACE(name);
    const auto raw = qemuRawDisk(name);
    ASSERT_FALSE(raw.empty()) << "qemu-img is needed";
    ASSERT_TRUE(reader.open(fixture(name)));
    expectSameDiskAs(reader, raw);
}

void expectSameDiskAs(readWriteInterface& reader, const std::filesystem::path& raw) {
    const int fd = ::open(raw.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << raw;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(raw));
    // The reader's size is its sector count times 512, which must equal the raw file's length.
    EXPECT_EQ(reader.diskSectorCount * 512, size);

    ASSERT_TRUE(reader.seek(0, 0));
    // Lengths cycle through 512, 1 MiB, 1536, 2 MiB + 512 and 3584 bytes, so consecutive reads
    // begin at shifting offsets: the third starts at 512 + 1048576 = 1049088.
    const std::uint32_t sizes[] = {512, 1 << 20, 3 * 512, 4096 * 512 + 512, 7 * 512};
    std::vector<std::uint8_t> actual;
    std::vector<std::uint8_t> expected;
    std::int64_t done = 0;
    for (int i = 0; done < size; ++i) {
        const auto length = static_cast<std::uint32_t>(std::min<std::int64_t>(sizes[i % 5], size - done));
        actual.resize(length);
        expected.resize(length);
        // No seek between reads: each read must continue where the previous one ended.
        ASSERT_TRUE(reader.read(actual.data(), length)) << "at " << done;
        ASSERT_EQ(::pread(fd, expected.data(), length, done), static_cast<ssize_t>(length));
        ASSERT_TRUE(actual == expected) << "differs in the " << length << " bytes at " << done;
        done += length;
    }
    ::close(fd);

    bool ok = true;
    // A sector 8 MiB beyond the end must fail to read and still come back as zeros.
    const auto beyond = readAt(reader, reader.diskSectorCount * 512 + (8 << 20), 512, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(allZero(beyond));
}

std::string diskSha256(readWriteInterface& reader) {
    Sha256 hash;
    std::vector<std::uint8_t> buffer(1 << 20);
    const std::int64_t size = reader.diskSectorCount * 512;
    if (!reader.seek(0, 0)) return {};
    // Reads in 1 MiB steps, the last shortened to what is left: a 2.5 MiB disk is hashed as 1, 1
    // and 0.5 MiB.
    for (std::int64_t done = 0; done < size; done += static_cast<std::int64_t>(buffer.size())) {
        const auto length = static_cast<std::uint32_t>(std::min<std::int64_t>(buffer.size(), size - done));
        if (!reader.read(buffer.data(), length)) return {};
        hash.update(buffer.data(), length);
    }
    return hash.hex();
}

}  // namespace quillon::test
