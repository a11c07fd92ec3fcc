// The whole virtual disk written out as a flat image file.
#include "app/DiskExport.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "base/WorkerHost.h"
#include "disk/readWriteInterface.h"

namespace quillon {

namespace {

constexpr std::size_t kHoleGrain = 64 * 1024;

bool allZero(const char* data, std::size_t length) {
    return length == 0 || (data[0] == 0 && std::memcmp(data, data + 1, length - 1) == 0);
}

// Writes the chunk's non-zero stretches (in 64 KiB grains) at `offset`; zeros stay
// holes. False with errno set when a write fails.
bool writeData(int fd, const char* data, std::size_t length, std::int64_t offset) {
    for (std::size_t at = 0; at < length;) {
        std::size_t grain = std::min(kHoleGrain, length - at);
        if (allZero(data + at, grain)) {
            at += grain;
            continue;
        }
        std::size_t end = at + grain;
        while (end < length && !allZero(data + end, std::min(kHoleGrain, length - end)))
            end += std::min(kHoleGrain, length - end);
        if (::pwrite(fd, data + at, end - at, offset + static_cast<std::int64_t>(at)) != static_cast<ssize_t>(end - at))
            return false;
        at = end;
    }
    return true;
}

// Bytes from `offset` on, up to `limit`, that lie in never-allocated blocks.
std::int64_t unstoredBytesAt(const readWriteInterface& reader, std::int64_t offset, std::int64_t limit) {
    std::int64_t covered = 0;
    while (covered < limit) {
        const std::int64_t sectors = reader.unstoredSectorsAt((offset + covered) / kSectorSize);
        if (sectors <= 0) break;
        covered += sectors * kSectorSize;
    }
    return covered;
}

std::string progressText(std::int64_t done, std::int64_t total) {
    char text[160];
    std::snprintf(text, sizeof text, "%" PRId64 " MB of %" PRId64 " MB or %Lf GB of %Lf GB Saved", done / 1048576,
                  total / 1048576, static_cast<long double>(done) / 1073741824.0L,
                  static_cast<long double>(total) / 1073741824.0L);
    return text;
}

// `name` in `folder`, or with 1, 2, 3, ... before it while a file or folder of that name exists.
std::filesystem::path freeName(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::path candidate = folder / name;
    std::error_code error;
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(candidate, error)); ++n)
        candidate = folder / (std::to_string(n) + name);
    return candidate;
}

}  // namespace

std::filesystem::path exportOutputPath(const std::string& imagePath, const std::filesystem::path& folder) {
    const auto separator = imagePath.find_last_of("/\\");
    const std::string base = separator == std::string::npos ? "Recovered_diskimg" : imagePath.substr(separator + 1);
    return freeName(folder, base + ".img");
}

// An existing file is never replaced: the image itself could be the one typed.
std::filesystem::path typedExportPath(const std::string& imagePath, const std::filesystem::path& typed) {
    std::error_code error;
    if (std::filesystem::is_directory(typed, error)) return exportOutputPath(imagePath, typed);
    const std::filesystem::path folder = typed.has_parent_path() ? typed.parent_path() : std::filesystem::path(".");
    return freeName(folder, typed.filename().string());
}

// Never-allocated stretches stay holes in the output, so the room needed is at most
// the data the image itself holds.
bool DiskExport::hasRoomFor(const std::filesystem::path& output, std::int64_t total) {
    const int probe = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (probe < 0) {
        host.message("File cannot be Created");
        return false;
    }
    ::close(probe);
    struct statvfs space {};
    const bool measured = ::statvfs(output.parent_path().empty() ? "." : output.parent_path().c_str(), &space) == 0;
    ::unlink(output.c_str());
    const std::int64_t needed = std::min(total, reader.fileLength > 0 ? reader.fileLength : total);
    if (measured && static_cast<long double>(space.f_bavail) * space.f_frsize < needed) {
        host.message("Insufficient Disk Space in saving Location");
        return false;
    }
    return true;
}

DiskExport::Result DiskExport::run(const std::filesystem::path& output) {
    done = 0;
    const std::int64_t sectors = reader.diskSectorCount > 0 ? reader.diskSectorCount : reader.fileLength / kSectorSize;
    const std::int64_t total = sectors * kSectorSize;
    if (!hasRoomFor(output, total)) return Result::Failed;
    const int fd = ::open(output.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        host.message("Disk Image file cannot be created");
        return Result::Failed;
    }
    reader.volumeBase = 0;
    reader.seek(0, 0);
    host.progressRange(0, sectors);
    host.progressPosition(0);
    // The next chunk is read while this one is written, as two threads: reading and
    // writing each cost a copy of every byte. Only the reading thread uses the reader.
    struct Chunk {
        std::vector<char> bytes = std::vector<char>(kChunk);
        std::int64_t offset = 0;
        std::size_t length = 0;
        bool unstored = false;  // in never-allocated blocks: a hole as it stands, not read
        bool read = true;
        bool positioned = true;  // the reader could move on to the next chunk
    };
    const auto fetch = [this, total](Chunk* chunk, std::int64_t offset) {
        chunk->offset = offset;
        chunk->length = static_cast<std::size_t>(std::min(kChunk, total - offset));
        chunk->unstored = unstoredBytesAt(reader, offset, static_cast<std::int64_t>(chunk->length)) >=
                          static_cast<std::int64_t>(chunk->length);
        chunk->read = chunk->unstored || reader.read(chunk->bytes.data(), static_cast<std::uint32_t>(chunk->length));
        chunk->positioned = reader.seek(offset + static_cast<std::int64_t>(chunk->length), 0);
        return chunk;
    };
    Chunk chunks[2];
    std::future<Chunk*> next;
    if (total > 0) next = std::async(std::launch::async, fetch, &chunks[0], 0);
    Result result = Result::Completed;
    while (done < total) {
        Chunk& chunk = *next.get();
        const std::int64_t end = chunk.offset + static_cast<std::int64_t>(chunk.length);
        const bool more = end < total && chunk.positioned;
        if (chunk.read && more) next = std::async(std::launch::async, fetch, &chunk == chunks ? &chunks[1] : &chunks[0], end);
        if (!chunk.read) {
            host.status("Exit with error number " + std::to_string(EIO));
            result = Result::Failed;
            break;
        }
        // Zeros are not written: the file's end is set at the close, so they read back as zeros.
        if (!chunk.unstored && !writeData(fd, chunk.bytes.data(), chunk.length, done)) {
            if (errno == ENOSPC)
                host.message("Insufficient Disk Space in saving Location");
            else
                host.message("Error " + std::to_string(errno) + " while writing in File");
            result = Result::Failed;
            break;
        }
        done = end;
        // A stop ends the export and is answered by it.
        if (control.checkpoint()) {
            control.answerStop();
            result = Result::Stopped;
            break;
        }
        if (done % kProgressStep == 0) host.progressPosition(done / kSectorSize);
        host.status(progressText(done, total));
        if (!more) break;
    }
    // A read still running ends before the file is closed.
    if (next.valid()) next.wait();
    if (::ftruncate(fd, done) != 0 && result == Result::Completed) {
        host.message("Insufficient Disk Space in saving Location");
        result = Result::Failed;
    }
    ::close(fd);
    if (result != Result::Failed) host.status("Image Saved,Choose any one of the mode and click next.");
    return result;
}

}  // namespace quillon
