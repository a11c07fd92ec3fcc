// What a screen and its worker share: the busy flag, the stop flags, and a pause gate
// at which the worker waits while the user has paused it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quillon {

class WorkerControl {
public:
    // Called by the worker's loops at the points where they look at the stop flag:
    // blocks while paused, then says whether to stop.
    bool checkpoint() {
        if (pauses.load(std::memory_order_acquire) > 0) {
            std::unique_lock lock(mutex);
            resumed.wait(lock, [this] { return pauses.load() == 0 || stopRequested.load(); });
        }
        return stopRequested.load(std::memory_order_relaxed);
    }

    // The gate alone, for loops that poll a flag of their own (the save walks).
    void waitWhilePaused() { checkpoint(); }

    // Pausing twice needs two resumes.
    void pause() { pauses.fetch_add(1); }
    void resume() {
        {
            std::lock_guard lock(mutex);
            int current = pauses.load();
            while (current > 0 && !pauses.compare_exchange_weak(current, current - 1)) {}
        }
        resumed.notify_all();
    }
    bool paused() const { return pauses.load() > 0; }

    // Stop ends a paused worker too: it leaves the gate and sees the flag.
    void requestStop() {
        {
            std::lock_guard lock(mutex);
            stopRequested = true;
            saveStop = true;
        }
        resumed.notify_all();
    }

    std::atomic<bool> busy{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> saveStop{false};

private:
    std::atomic<int> pauses{0};
    std::mutex mutex;
    std::condition_variable resumed;
};

}  // namespace quillon
