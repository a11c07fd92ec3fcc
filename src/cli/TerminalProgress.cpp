// The command line's worker host: a progress bar on stderr when it is a terminal.
#include "cli/TerminalProgress.h"

#include <cstdio>
#include <unistd.h>

namespace quillon::cli {

namespace {
// Number of cells in the bar.
constexpr int kBarWidth = 30;
// Status text is cut to this many characters and padded to it, so a shorter status overwrites a
// longer one.
constexpr std::size_t kStatusWidth = 40;
}  // namespace

// Decided once: when stderr is not a terminal, draw() prints nothing and finish() has nothing to
// remove.
TerminalProgress::TerminalProgress() : terminal(::isatty(STDERR_FILENO) == 1) {}

// Clears any bar left on screen when the host goes away.
TerminalProgress::~TerminalProgress() { finish(); }

void TerminalProgress::progressRange(std::int64_t newLow, std::int64_t newHigh) {
    low = newLow;
    high = newHigh;
    draw();
}

void TerminalProgress::progressPosition(std::int64_t value) {
    position = value;
    // Redraws only when the whole percent changes. With a range of 0 to 1000, positions 0 to 9 all
    // show 0% and cause no new draw.
    if (percentDone() != lastPercent) draw();
}

// Gives 0 for an empty or inverted range and clamps the result to 0 to 100. For low 0, high 200
// and position 50, the result is 50 * 100 / 200 = 25.
int TerminalProgress::percentDone() const {
    const std::int64_t span = high > low ? high - low : 0;
    const std::int64_t percent = span > 0 ? (position - low) * 100 / span : 0;
    return static_cast<int>(percent < 0 ? 0 : (percent > 100 ? 100 : percent));
}

void TerminalProgress::status(const std::string& text) {
    statusText = text;
    // Engines report every record; the terminal is redrawn a few times a second.
    const auto now = std::chrono::steady_clock::now();
    // At most one redraw per 100 ms from status updates. A skipped text is still stored and shows
    // on the next draw.
    if (now - lastDraw < std::chrono::milliseconds(100)) return;
    draw();
}

void TerminalProgress::message(const std::string& text) {
    // The bar is cleared first so the message starts on a clean line.
    finish();
    std::fprintf(stderr, "quillon: %s\n", text.c_str());
}

bool TerminalProgress::question(const std::string& text) {
    finish();
    std::fprintf(stderr, "quillon: %s (answered no)\n", text.c_str());
    // No answer is read from the user. Every question is logged and answered no.
    return false;
}

void TerminalProgress::draw() {
    if (!terminal) return;
    const int percent = percentDone();
    // For example, 50% fills 50 * 30 / 100 = 15 cells with "#" and pads the rest with spaces.
    const int filled = percent * kBarWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
    const std::string shown = statusText.substr(0, kStatusWidth);
    // The leading "\r" redraws over the same line instead of scrolling.
    std::fprintf(stderr, "\r[%s] %3d%% %-*s", bar.c_str(), percent, static_cast<int>(kStatusWidth), shown.c_str());
    std::fflush(stderr);
    drawn = true;
    lastPercent = percent;
    lastDraw = std::chrono::steady_clock::now();
}

void TerminalProgress::finish() {
    if (!drawn) return;
    // Overwrites the bar's line with spaces and returns to its start. This clears the line for
    // normal output, and only after something was drawn.
    std::fprintf(stderr, "\r%*s\r", kBarWidth + 7 + static_cast<int>(kStatusWidth), "");
    std::fflush(stderr);
    drawn = false;
}

}  // namespace quillon::cli
