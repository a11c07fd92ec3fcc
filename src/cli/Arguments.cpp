// A small parser for "command POSITIONAL... --flag --option VALUE" command lines.
#include "cli/Arguments.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "cli/Commands.h"

namespace quillon::cli {

// Reads the words once, left to right, sorting each into positionals, flags or option values. Any
// word not starting with "--" is positional, and so is a bare "--". An option takes the next word
// as its value even when that word starts with "--". A later repeat of an option replaces the
// earlier value. Parsing stops at the first unknown option or at an option with no value left.
// Example: words {"disk.img", "--volume", "2"} with options {"--volume"} give positional
// {"disk.img"} and value "2" for "--volume".
Arguments::Arguments(std::string command, const std::vector<std::string>& words, std::set<std::string> flags,
                     std::set<std::string> options)
    : name(std::move(command)) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0 || word == "--") {
            positionals.push_back(word);
        } else if (flags.count(word)) {
            given.insert(word);
        } else if (options.count(word)) {
            if (i + 1 >= words.size()) {
                fail(word + " needs a value");
                return;
            }
            given.insert(word);
            values[word] = words[++i];
        } else {
            fail("unknown option " + word);
            return;
        }
    }
}

// Empty when the option was not given. Otherwise the stored text is returned.
std::optional<std::string> Arguments::value(const std::string& option) const {
    const auto found = values.find(option);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

// Not const because a bad number is recorded through fail(), and ok() then turns false.
std::optional<std::int64_t> Arguments::number(const std::string& option) {
    const auto text = value(option);
    if (!text) return std::nullopt;
    std::int64_t result = 0;
    const char* end = text->data() + text->size();
    const auto [stop, code] = std::from_chars(text->data(), end, result);
    // from_chars must consume the whole text, so "12x" and "" are rejected. A value out of the
    // int64 range gives a nonzero code and is rejected too.
    if (code != std::errc() || stop != end) {
        fail(option + " wants a whole number, not \"" + *text + "\"");
        return std::nullopt;
    }
    return result;
}

// The command name is printed twice: once as the prefix and once in the pointer to its help. The
// return value lets a caller end with a single "return usageError(...)".
int usageError(const std::string& command, const std::string& problem) {
    std::fprintf(stderr, "quillon %s: %s (see 'quillon %s --help')\n", command.c_str(), problem.c_str(),
                 command.c_str());
    return kExitUsage;
}

int printHelp(std::initializer_list<const char*> parts) {
    for (const char* part : parts) std::fputs(part, stdout);
    return kExitOk;
}

bool makeOutputFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // The error from create_directories is deliberately ignored. The is_directory test after it
    // decides, so an existing folder passes and a path naming a file fails.
    std::filesystem::create_directories(folder, error);
    if (std::filesystem::is_directory(folder, error)) return true;
    std::fprintf(stderr, "quillon: cannot use %s as the output folder\n", folder.c_str());
    return false;
}

}  // namespace quillon::cli
