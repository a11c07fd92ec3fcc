// File-name patterns as people type them: a glob ("*.txt", "IMG_????.JPG",
// "*.doc|*.xls") matched against the whole name, or a regular expression found
// anywhere in it; and, for a pattern that is neither, the character at fault.
#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace quillon {

// The expression that matches exactly the names the glob matches, whole; nullopt
// when `typed` is no glob: it has no "*" or "?", or it has expression syntax other
// than "|" (which separates globs) and "." (a plain dot in a glob).
std::optional<std::u16string> globExpression(std::u16string_view typed);

// The first character that keeps `expression` from being read, said for people
// ("The \"(\" at character 3 is never closed."); empty when none is found.
std::string patternProblem(std::u16string_view expression);

// The refusal of a pattern that cannot be read: the fixed text, then the problem.
std::string patternRefusal(std::u16string_view typed);

// The name test of a search: a glob as above, anything else as a regular
// expression (ECMAScript, ignoring case) that may match any part of the name.
class NameMatcher {
public:
    // nullopt when the pattern is not a valid expression.
    static std::optional<NameMatcher> compile(std::u16string_view typed);

    bool matches(std::u16string_view name) const;

private:
    explicit NameMatcher(std::wregex expression) : expression(std::move(expression)) {}

    std::wregex expression;
};

}  // namespace quillon
