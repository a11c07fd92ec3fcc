// The pause gate: a paused worker waits at its next checkpoint until every pause is
// resumed, and a stop lets it out.
#include "base/WorkerControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillon {
namespace {

using namespace std::chrono_literals;

TEST(WorkerControl, PausingTwiceNeedsTwoResumes) {
    WorkerControl control;
    std::atomic<int> passed{0};
    control.pause();
    control.pause();
    std::thread worker([&] {
        control.checkpoint();
        ++passed;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(passed, 0);
    control.resume();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(passed, 0) << "still paused once";
    control.resume();
    worker.join();
    EXPECT_EQ(passed, 1);
    control.resume();  // an extra resume does not make the count negative
    EXPECT_FALSE(control.paused());
}

TEST(WorkerControl, StopReleasesAPausedWorker) {
    WorkerControl control;
    control.pause();
    std::atomic<bool> stopSeen{false};
    std::thread worker([&] { stopSeen = control.checkpoint(); });
    std::this_thread::sleep_for(20ms);
    control.requestStop();
    worker.join();
    EXPECT_TRUE(stopSeen);
    EXPECT_TRUE(control.saveStop);
}

}  // namespace
}  // namespace quillon
