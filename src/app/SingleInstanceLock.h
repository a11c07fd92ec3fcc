// One running copy per user: an exclusive lock on a file that the kernel releases
// when the process ends, however it ends.
#pragma once

#include <filesystem>

namespace quillon {

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock() { release(); }
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another holder has the lock (or the file cannot be made).
    bool acquire(const std::filesystem::path& lockFile);
    void release();
    bool held() const { return fd >= 0; }

    // $XDG_RUNTIME_DIR/NAME.lock, or the temporary folder with the user's id in the name.
    static std::filesystem::path defaultPath(const std::string& name);

private:
    int fd = -1;
};

}  // namespace quillon
