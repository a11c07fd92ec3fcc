// A recovered file being written on the host.
#include "fs/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

OutputFile::~OutputFile() { close(); }

bool OutputFile::create(const std::filesystem::path& path) {
    close();
    written = 0;
    writeFailed = false;
    endsInHole = false;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd >= 0;
}

bool OutputFile::write(const void* data, std::size_t size) {
    if (fd < 0) return false;
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            writeFailed = true;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    written += size;
    endsInHole = endsInHole && size == 0;
    return true;
}

// Zeros are a hole: the file position moves past them and the host stores nothing,
// however large a damaged size makes them. Closing gives the file its whole length.
bool OutputFile::writeZeros(std::uint64_t count) {
    if (fd < 0) return false;
    if (count == 0) return true;
    if (count > static_cast<std::uint64_t>(INT64_MAX) - written ||
        ::lseek(fd, static_cast<off_t>(count), SEEK_CUR) < 0) {
        writeFailed = true;
        return false;
    }
    written += count;
    endsInHole = true;
    return true;
}

void OutputFile::setTimes(const std::optional<UtcTime>& accessed, const std::optional<UtcTime>& modified) {
    if (fd < 0) return;
    settleLength();  // before the times: setting the length would change them
    timespec times[2];
    times[0] = accessed ? toTimespec(*accessed) : timespec{0, UTIME_OMIT};
    times[1] = modified ? toTimespec(*modified) : timespec{0, UTIME_OMIT};
    ::futimens(fd, times);  // a time the host cannot store never fails the save
}

void OutputFile::settleLength() {
    if (endsInHole && ::ftruncate(fd, static_cast<off_t>(written)) != 0) writeFailed = true;
    endsInHole = false;
}

void OutputFile::close() {
    if (fd < 0) return;
    settleLength();
    ::close(fd);
    fd = -1;
}

int createSymbolicLink(const std::filesystem::path& path, const std::string& target,
                       const std::optional<UtcTime>& accessed, const std::optional<UtcTime>& modified) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && ::unlink(path.c_str()) != 0) return errno;
    if (::symlink(target.c_str(), path.c_str()) != 0) return errno;
    timespec times[2];
    times[0] = accessed ? toTimespec(*accessed) : timespec{0, UTIME_OMIT};
    times[1] = modified ? toTimespec(*modified) : timespec{0, UTIME_OMIT};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);  // a time the host cannot store never fails it
    return 0;
}

}  // namespace quillon
