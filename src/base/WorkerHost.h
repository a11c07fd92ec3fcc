// What a long operation tells the screen or terminal that started it.
#pragma once

#include <cstdint>
#include <string>

namespace quillon {

// Every call may come from a worker thread; implementations forward to their own
// thread when they must. The defaults make a silent host.
class WorkerHost {
public:
    virtual ~WorkerHost() = default;

    virtual void progressRange(std::int64_t /*low*/, std::int64_t /*high*/) {}
    virtual void progressPosition(std::int64_t /*value*/) {}
    // The one-line status text of the current screen.
    virtual void status(const std::string& /*text*/) {}
    // The second status field: the size of the file being saved.
    virtual void fileSizeLine(const std::string& /*text*/) {}
    // An information box the user must acknowledge.
    virtual void message(const std::string& /*text*/) {}
    // The closing message of a finished job ("work done", ...): an information box on
    // a screen; a terminal may keep quiet about it.
    virtual void finished(const std::string& text) { message(text); }
    // A Yes/No question; true means Yes.
    virtual bool question(const std::string& /*text*/) { return false; }
};

}  // namespace quillon
