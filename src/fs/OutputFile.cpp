// A recovered file being written on the host.
#include "fs/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillon {

OutputFile::~OutputFile() { close(); }

bool OutputFile::create(const std::filesystem::path& path) {
    close();
    written = 0;
    writeFailed = false;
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
    return true;
}

bool OutputFile::writeZeros(std::uint64_t count) {
    static const std::vector<char> zeros(1 << 16, 0);
    while (count > 0) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
        if (!write(zeros.data(), piece)) return false;
        count -= piece;
    }
    return true;
}

void OutputFile::setTimes(const std::optional<UtcTime>& accessed, const std::optional<UtcTime>& modified) {
    if (fd < 0) return;
    timespec times[2];
    times[0] = accessed ? toTimespec(*accessed) : timespec{0, UTIME_OMIT};
    times[1] = modified ? toTimespec(*modified) : timespec{0, UTIME_OMIT};
    ::futimens(fd, times);  // a time the host cannot store never fails the save
}

void OutputFile::close() {
    if (fd >= 0) ::close(fd);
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
