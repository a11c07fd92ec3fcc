// A worker host that remembers everything it was told.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/WorkerHost.h"

namespace quillon::test {

// Each call is appended to its own list under one mutex, so workers on other threads can report;
// tests read the lists after the work ends or under the lock.
class RecordingHost : public WorkerHost {
public:
    void progressRange(std::int64_t low, std::int64_t high) override {
        std::lock_guard lock(mutex);
        ranges.push_back({low, high});
    }
    void progressPosition(std::int64_t value) override {
        std::lock_guard lock(mutex);
        positions.push_back(value);
    }
    void status(const std::string& text) override {
        std::lock_guard lock(mutex);
        statuses.push_back(text);
    }
    void message(const std::string& text) override {
        std::lock_guard lock(mutex);
        messages.push_back(text);
    }
    bool question(const std::string& text) override {
        std::lock_guard lock(mutex);
        questions.push_back(text);
        // Every question gets the same reply, `answer`, after being recorded.
        return answer;
    }

    // Guards all five lists.
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    std::vector<std::int64_t> positions;
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    // False unless a test sets it.
    bool answer = false;
};

}  // namespace quillon::test
