// The pause gate: a paused worker waits at its next checkpoint until every pause is
// resumed, and a stop lets it out; who forgets a stop.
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
    EXPECT_TRUE(control.saveStopRequested());
}

// A stop holds at every checkpoint until a stage answers it or a new worker starts;
// a save's stop is its own, and a pause outlasts the start.
TEST(WorkerControl, AStopHoldsUntilAnsweredOrANewWorkerStarts) {
    WorkerControl control;
    control.requestStop();
    EXPECT_TRUE(control.checkpoint());
    EXPECT_TRUE(control.checkpoint()) << "looking does not answer it";
    control.answerStop();
    EXPECT_FALSE(control.checkpoint());
    EXPECT_TRUE(control.saveCheckpoint()) << "the save walk's stop is not answered with it";
    control.startSaving();
    EXPECT_FALSE(control.saveCheckpoint());
    control.requestStop();
    control.pause();
    control.start();
    EXPECT_FALSE(control.stopRequested());
    EXPECT_FALSE(control.saveStopRequested());
    EXPECT_TRUE(control.paused());
}

}  // namespace
}  // namespace quillon
