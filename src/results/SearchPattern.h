// File-name patterns as people type them: a glob ("*.txt", "IMG_????.JPG",
// "*.doc|*.xls") matched against the whole name, or a regular expression found
// anywhere in it; and, for a pattern that is neither, the character at fault.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace quillon {

// The expression that matches exactly the names the glob matches, whole; nullopt
// when `typed` is no glob: it has no "*" or "?", or it has expression syntax other
// than "|" (which separates globs) and "." (a plain dot in a glob).
std::optional<std::u16string> globExpression(std::u16string_view typed);

// The first character that keeps `expression` from being read or searched for,
// said for people ("The \"(\" at character 3 is never closed."); empty when none
// is found. Looking ahead and referring back to a group are read but refused: no
// search that does either can be sure to end in time.
std::string patternProblem(std::u16string_view expression);

// The refusal of a pattern that cannot be read: the fixed text, then the problem.
std::string patternRefusal(std::u16string_view typed);

// The name test of a search: a glob as above, anything else as a regular
// expression (RE2's syntax, with ECMAScript's \uXXXX too; ignoring case) that may
// match any part of the name. Matching takes time in proportion to the name,
// whatever the pattern.
class NameMatcher {
public:
    // nullopt when the pattern is not a valid expression or cannot be searched for.
    static std::optional<NameMatcher> compile(std::u16string_view typed);

    bool matches(std::u16string_view name) const;

private:
    explicit NameMatcher(std::shared_ptr<const re2::RE2> expression) : expression(std::move(expression)) {}

    std::shared_ptr<const re2::RE2> expression;
};

}  // namespace quillon
