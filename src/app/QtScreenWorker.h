// The one worker thread of a wizard screen: started with its job; once the job is
// done the thread is joined on the screen's own thread and the screen's ending runs
// there. A screen that goes first tells the job to stop, then waits for it.
#pragma once

#include <functional>
#include <thread>

class QObject;

namespace quillon {

class QtScreenWorker {
public:
    explicit QtScreenWorker(QObject* screen) : screen(screen) {}
    ~QtScreenWorker() { wait(); }
    QtScreenWorker(const QtScreenWorker&) = delete;
    QtScreenWorker& operator=(const QtScreenWorker&) = delete;

    // A worker runs, or has not been waited for yet.
    bool running() const { return thread.joinable(); }
    void start(std::function<void()> job, std::function<void()> ended);
    // Joins a running worker at once; its ending is not run.
    void wait() {
        if (thread.joinable()) thread.join();
    }

private:
    QObject* screen;
    std::thread thread;
};

}  // namespace quillon
