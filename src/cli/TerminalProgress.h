// The command line's worker host: a progress bar on stderr when it is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/WorkerHost.h"

namespace quillon::cli {

class TerminalProgress : public WorkerHost {
public:
    TerminalProgress();
    ~TerminalProgress() override;

    void progressRange(std::int64_t low, std::int64_t high) override;
    void progressPosition(std::int64_t value) override;
    void status(const std::string& text) override;
    // Messages always reach stderr, one line each: they are how failures are told.
    void message(const std::string& text) override;
    // The closing messages of finished jobs are for screens; a terminal gets the result.
    void finished(const std::string&) override {}
    bool question(const std::string& text) override;

    // Removes the bar before normal output is printed.
    void finish();

private:
    void draw();
    int percentDone() const;

    bool terminal = false;
    bool drawn = false;
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::int64_t position = 0;
    std::string statusText;
    int lastPercent = -1;
    std::chrono::steady_clock::time_point lastDraw{};
};

}  // namespace quillon::cli
