// A small parser for "command POSITIONAL... --flag --option VALUE" command lines.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillon::cli {

class Arguments {
public:
    // `flags` take no value, `options` take one. Anything else starting with "--" is an error.
    Arguments(std::string command, const std::vector<std::string>& words, std::set<std::string> flags,
              std::set<std::string> options);

    const std::string& command() const { return name; }

    bool ok() const { return error.empty(); }
    const std::string& problem() const { return error; }

    bool has(const std::string& flag) const { return given.count(flag) > 0; }
    std::optional<std::string> value(const std::string& option) const;
    // A whole decimal number, or an error recorded for the option.
    std::optional<std::int64_t> number(const std::string& option);
    const std::vector<std::string>& positional() const { return positionals; }
    // Records a problem found by the command itself (too many positionals, say).
    void fail(const std::string& text) {
        if (error.empty()) error = text;
    }

private:
    std::set<std::string> given;
    std::map<std::string, std::string> values;
    std::vector<std::string> positionals;
    std::string error;
    std::string name;
};

}  // namespace quillon::cli
