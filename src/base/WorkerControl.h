// What a screen and its worker share: the busy flag, the stop requests, and a pause
// gate at which the worker waits while the user has paused it. The flags are the
// control's own: a screen asks, a worker waits at its checkpoints, and the start of a
// worker forgets the stops asked of earlier ones.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quillon {

class WorkerControl {
public:
    // The worker's side. Each long loop calls one of these every so often: it blocks
    // while paused, then says whether to stop (a save walk has its own stop).
    bool checkpoint() {
        waitWhilePaused();
        return stop.load(std::memory_order_relaxed);
    }
    bool saveCheckpoint() {
        waitWhilePaused();
        return saveStop.load(std::memory_order_relaxed);
    }
    // A stage that a stop ends early takes it as answered, so that the stages after it
    // run (a scan stopped by the user still has its finds built into a tree).
    void answerStop() { stop = false; }

    // A new worker, or a new save walk: the stops asked of earlier ones no longer
    // hold. A pause stays: a screen may close the gate before its worker starts.
    void start() {
        stop = false;
        saveStop = false;
    }
    void startSaving() { saveStop = false; }

    // The screen's side. Pausing twice needs two resumes.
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

    // Stop ends a paused worker too: it leaves the gate and sees the request.
    void requestStop() {
        {
            std::lock_guard lock(mutex);
            stop = true;
            saveStop = true;
        }
        resumed.notify_all();
    }
    bool stopRequested() const { return stop.load(); }
    bool saveStopRequested() const { return saveStop.load(); }

    std::atomic<bool> busy{false};

private:
    void waitWhilePaused() {
        if (pauses.load(std::memory_order_acquire) == 0) return;
        std::unique_lock lock(mutex);
        resumed.wait(lock, [this] { return pauses.load() == 0 || stop.load(); });
    }

    std::atomic<bool> stop{false};
    std::atomic<bool> saveStop{false};
    std::atomic<int> pauses{0};
    std::mutex mutex;
    std::condition_variable resumed;
};

}  // namespace quillon
