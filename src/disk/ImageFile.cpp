// A read-only handle on an image file with positioned reads.
#include "disk/ImageFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillon {

ImageFile::~ImageFile() { close(); }

ImageFile::ImageFile(ImageFile&& other) noexcept
    : fd(other.fd), length(other.length), error(std::move(other.error)) {
    other.fd = -1;
}

ImageFile& ImageFile::operator=(ImageFile&& other) noexcept {
    if (this != &other) {
        close();
        fd = other.fd;
        length = other.length;
        error = std::move(other.error);
        other.fd = -1;
    }
    return *this;
}

bool ImageFile::open(const std::filesystem::path& path) {
    close();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // lseek rather than fstat so block devices report their size too.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        error = std::strerror(errno);
        close();
        return false;
    }
    length = end;
    error.clear();
    return true;
}

void ImageFile::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    length = 0;
}

std::size_t ImageFile::readAt(std::int64_t position, void* buffer, std::size_t count) const {
    if (fd < 0 || position < 0) return 0;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool ImageFile::fill(std::int64_t position, void* out, std::size_t count) const {
    const std::size_t got = readAt(position, out, count);
    std::memset(static_cast<char*>(out) + got, 0, count - got);
    return got == count;
}

}  // namespace quillon
