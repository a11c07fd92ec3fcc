// One running copy: the lock refuses a second holder and dies with its process.
#include "app/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon {
namespace {

// Builds the lock path in the system temp folder from this process's id and a per-test name.
// Separate tests, and copies of the suite running at the same time, therefore lock separate files.
std::filesystem::path lockPath(const char* name) {
    return std::filesystem::temp_directory_path() / ("quillon-lock-" + std::to_string(::getpid()) + "-" + name);
}

TEST(SingleInstanceLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    const auto path = lockPath("second");
    // Both holders live in this one process, so the refusal has to come from the lock on the path
    // itself.
    SingleInstanceLock first;
    SingleInstanceLock second;
    ASSERT_TRUE(first.acquire(path));
    EXPECT_FALSE(second.acquire(path));
    EXPECT_FALSE(second.held());
    // Once the first holder releases, the same path must be free for a new holder straight away.
    first.release();
    EXPECT_TRUE(second.acquire(path));
    second.release();
    // The file is still on disk after release, so the test removes it itself.
    std::filesystem::remove(path);
}

TEST(SingleInstanceLock, TheLockEndsWithItsProcess) {
    const auto path = lockPath("process");
    // The child takes the lock and ends. The parent then checks that the hold went away with the
    // child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstanceLock held;
        // Leaves without releasing: only the kernel can drop the lock now.
        ::_exit(held.acquire(path) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 0 means the child really held the lock. Without that check, the parent's later
    // acquire would prove nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SingleInstanceLock after;
    // This acquire can only succeed because the child's hold ended with its process.
    EXPECT_TRUE(after.acquire(path));
    after.release();
    std::filesystem::remove(path);
}

TEST(SingleInstanceLock, TheLockFileLivesInTheRuntimeFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied before setenv, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/tmp", 1);
    // With XDG_RUNTIME_DIR set, the path is that folder plus the name and ".lock".
    EXPECT_EQ(SingleInstanceLock::defaultPath("quillon-wizard"), std::filesystem::path("/tmp/quillon-wizard.lock"));
    ::unsetenv("XDG_RUNTIME_DIR");
    const auto fallback = SingleInstanceLock::defaultPath("quillon-wizard");
    // equivalent compares the real folders, so a temp path given in another spelling still
    // matches.
    EXPECT_TRUE(std::filesystem::equivalent(fallback.parent_path(), std::filesystem::temp_directory_path()));
    // The user id appears in the fallback name, so users who share the temp folder get separate
    // lock files.
    EXPECT_NE(fallback.filename().string().find(std::to_string(::getuid())), std::string::npos);
    // Puts back the variable only if it was set before; otherwise it stays unset.
    if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
}

}  // namespace
}  // namespace quillon
