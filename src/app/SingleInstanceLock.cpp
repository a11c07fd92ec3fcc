// One running copy per user, by flock on a lock file.
#include "app/SingleInstanceLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace quillon {

bool SingleInstanceLock::acquire(const std::filesystem::path& lockFile) {
    release();
    const int handle = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0) return false;
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        ::close(handle);
        return false;
    }
    fd = handle;
    return true;
}

void SingleInstanceLock::release() {
    if (fd < 0) return;
    // Closing drops the lock; the file stays, harmless, for the next start.
    ::close(fd);
    fd = -1;
}

std::filesystem::path SingleInstanceLock::defaultPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    if (runtime != nullptr && *runtime != '\0' && std::filesystem::is_directory(runtime, error))
        return std::filesystem::path(runtime) / (name + ".lock");
    return std::filesystem::temp_directory_path(error) / (name + "-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace quillon
