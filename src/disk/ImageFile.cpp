// A read-only handle on an image file with positioned reads.
#include "disk/ImageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillon {

namespace {

// Null while no MemoryFiles::Use is alive; every lookup then goes to the host's file system.
const MemoryFiles* filesInUse = nullptr;

}  // namespace

void MemoryFiles::add(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // Keys are normalized, so "a/./b" and "a/b" name the same file; adding a path again replaces
    // its earlier bytes.
    files[path.lexically_normal()] = bytes;
}

const std::span<const std::uint8_t>* MemoryFiles::find(const std::filesystem::path& path) const {
    const auto found = files.find(path.lexically_normal());
    // The returned pointer stays valid only until the set changes.
    return found == files.end() ? nullptr : &found->second;
}

std::vector<std::filesystem::path> MemoryFiles::filesIn(const std::filesystem::path& folder) const {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path normal = folder.lexically_normal();
    for (const auto& [path, bytes] : files)
        if (path.parent_path() == normal) out.push_back(path);
    return out;
}

MemoryFiles::Use::Use(const MemoryFiles& files) { filesInUse = &files; }

// Ending a use always returns every lookup to the host.
MemoryFiles::Use::~Use() { filesInUse = nullptr; }

bool imageFileExists(const std::filesystem::path& path) {
    if (filesInUse) return filesInUse->find(path) != nullptr;
    std::error_code error;
    // The error_code overload never throws; a path that cannot be checked counts as absent.
    return std::filesystem::exists(path, error);
}

std::optional<std::uint64_t> imageFileSize(const std::filesystem::path& path) {
    if (filesInUse) {
        const auto* bytes = filesInUse->find(path);
        return bytes ? std::optional<std::uint64_t>(bytes->size()) : std::nullopt;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? std::nullopt : std::optional<std::uint64_t>(size);
}

std::vector<std::filesystem::path> imageFolderFiles(const std::filesystem::path& folder) {
    if (filesInUse) return filesInUse->filesIn(folder);
    std::vector<std::filesystem::path> out;
    std::error_code error;
    // Listing stops at the first error, returning the paths gathered so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        out.push_back(it->path());
    return out;
}

ImageFile::~ImageFile() { close(); }

ImageFile::ImageFile(ImageFile&& other) noexcept
    : fd(other.fd), memory(other.memory), length(other.length), error(std::move(other.error)) {
    // The moved-from handle is left closed, so its destructor does not close the descriptor now
    // owned here.
    other.fd = -1;
    other.memory = nullptr;
}

ImageFile& ImageFile::operator=(ImageFile&& other) noexcept {
    if (this != &other) {
        // Releases this handle's own descriptor before taking over the other's.
        close();
        fd = other.fd;
        memory = other.memory;
        length = other.length;
        error = std::move(other.error);
        other.fd = -1;
        other.memory = nullptr;
    }
    return *this;
}

bool ImageFile::open(const std::filesystem::path& path) {
    close();
    if (filesInUse) {
        const auto* bytes = filesInUse->find(path);
        if (!bytes) {
            // A path missing from the set fails with the same text as a missing host file.
            error = std::strerror(ENOENT);
            return false;
        }
        // A non-null pointer even for an empty file: it marks the handle open.
        static const std::uint8_t kNothing = 0;
        memory = bytes->empty() ? &kNothing : bytes->data();
        length = static_cast<std::int64_t>(bytes->size());
        error.clear();
        return true;
    }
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
    // The descriptor's offset is left at the end; reads use pread, which ignores it.
    length = end;
    error.clear();
    return true;
}

void ImageFile::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    memory = nullptr;
    length = 0;
}

std::size_t ImageFile::readAt(std::int64_t position, void* buffer, std::size_t count) const {
    if (!isOpen() || position < 0) return 0;
    if (memory) {
        // A memory file copies at most what lies between position and its end.
        if (position >= length || count == 0) return 0;
        const auto available = std::min(static_cast<std::size_t>(length - position), count);
        std::memcpy(buffer, memory + position, available);
        return available;
    }
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so reading continues from where it stopped; EINTR
    // retries, and end of file or an error ends the loop with the count so far.
    while (done < count) {
        const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool ImageFile::fill(std::int64_t position, void* out, std::size_t count) const {
    if (count == 0) return true;  // an empty vector's data() may be null
    const std::size_t got = readAt(position, out, count);
    // Asking 512 bytes where 200 remain copies 200, zeroes the other 312 and returns false.
    std::memset(static_cast<char*>(out) + got, 0, count - got);
    return got == count;
}

}  // namespace quillon
