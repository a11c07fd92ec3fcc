// The quillon command line run as a user runs it, and what its outputs say.
#include "support/CliRun.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <ctime>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/FixtureImage.h"

namespace quillon::test {

// The arguments are appended as given, so paths in them must already be quoted, for example with
// shellQuoted.
CliRun runQuillon(const std::string& arguments) { return runShell(std::string(QUILLON_CLI) + " " + arguments); }

CliRun runShell(const std::string& command) {
    // The process id in the name keeps parallel test processes from sharing one stderr file.
    const auto errFile = std::filesystem::temp_directory_path() / ("quillon-cli-" + std::to_string(::getpid()) + ".err");
    // The braces send stderr of the whole command line, pipes included, to the file, while stdout
    // stays on the pipe.
    const std::string line = "{ " + command + "; } 2>'" + errFile.string() + "'";
    CliRun run;
    FILE* pipe = ::popen(line.c_str(), "r");
    std::array<char, 4096> chunk{};
    while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe)) run.out.append(chunk.data(), got);
    const int raw = ::pclose(pipe);
    // A shell ended by a signal gives -1 instead of an exit code.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Read only after pclose, when the shell has finished writing the file.
    const auto err = readWholeFile(errFile);
    run.err.assign(err.begin(), err.end());
    std::filesystem::remove(errFile);
    return run;
}

// Runs the program directly, without a shell, so arguments need no quoting.
MeasuredRun runQuillonMeasured(const std::vector<std::string>& arguments, int timeLimitSeconds) {
    // execv takes non-const pointers; the strings are never written, and they live in `arguments`
    // until the child has exec'd.
    std::vector<char*> argv{const_cast<char*>(QUILLON_CLI)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // A run that would take far more than a test may measure fails to allocate
        // instead of pressing on the machine.
        const rlimit space{std::uint64_t{3} << 30, std::uint64_t{3} << 30};
        ::setrlimit(RLIMIT_AS, &space);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(QUILLON_CLI, argv.data());
        ::_exit(127);
    }
    MeasuredRun run;
    int raw = 0;
    rusage usage{};
    // Polls every 20 ms; wait4 returns 0 while the child runs and fills `usage` once it is reaped.
    while (::wait4(child, &raw, WNOHANG, &usage) == 0) {
        // Past the limit the child is killed and reaped with a blocking wait, so its usage is
        // still collected.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(timeLimitSeconds)) {
            ::kill(child, SIGKILL);
            ::wait4(child, &raw, 0, &usage);
            run.killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A killed child did not exit, so its status is -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // On Linux ru_maxrss is already in KiB.
    run.peakKiB = usage.ru_maxrss;
    // Measured from before the fork, so the time includes up to one 20 ms poll.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

bool onPath(const std::string& program) { return runShell("command -v " + program + " >/dev/null").status == 0; }

// Quotes inside the path are not escaped.
std::string shellQuoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

namespace {

// The JSON string that opens at `text[at]` (a quote), unescaped; `at` ends past it.
std::string jsonString(const std::string& text, std::size_t& at) {
    std::string out;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        // A backslash that is the last character is kept as it is.
        if (text[at] != '\\' || at + 1 >= text.size()) {
            out += text[at];
            continue;
        }
        const char escaped = text[++at];
        switch (escaped) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'u':  // only control characters are written this way
                out += static_cast<char>(std::stoi(text.substr(at + 1, 4), nullptr, 16));
                at += 4;
                break;
            default: out += escaped;
        }
    }
    // Steps past the closing quote, leaving `at` on what follows the string.
    ++at;
    return out;
}

}  // namespace

// One entry per line; lines without a path object are skipped, and the type and deleted flags are
// looked for only after the path, so a path containing those words cannot set them.
std::map<std::string, Listed> lsJsonListing(const std::string& json) {
    std::map<std::string, Listed> out;
    std::istringstream lines(json);
    static const std::string kPath = "{\"path\": ";
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find(kPath);
        if (at == std::string::npos) continue;
        at += kPath.size();
        const std::string path = jsonString(line, at);
        // A path listed twice keeps the flags of its last line.
        out[path] = Listed{line.find("\"type\": \"folder\"", at) != std::string::npos,
                           line.find("\"deleted\": true", at) != std::string::npos};
    }
    return out;
}

// Only lines that hold both a path and a link target count.
std::map<std::string, std::string> lsJsonLinks(const std::string& json) {
    std::map<std::string, std::string> out;
    std::istringstream lines(json);
    static const std::string kPath = "{\"path\": ";
    static const std::string kTarget = "\"type\": \"link\", \"target\": ";
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find(kPath);
        std::size_t target = line.find(kTarget);
        if (at == std::string::npos || target == std::string::npos) continue;
        at += kPath.size();
        target += kTarget.size();
        const std::string path = jsonString(line, at);
        out[path] = jsonString(line, target);
    }
    return out;
}

// "Docs/readme.txt" becomes "Docs\\readme.txt".
std::string withBackslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string utcModified(const std::filesystem::path& path) {
    struct stat info {};
    // A file that cannot be stat'ed gives "(missing)" instead of failing.
    if (::stat(path.c_str(), &info) != 0) return "(missing)";
    std::tm utc{};
    ::gmtime_r(&info.st_mtime, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

}  // namespace quillon::test
