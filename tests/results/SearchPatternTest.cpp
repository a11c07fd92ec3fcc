// Search patterns: globs against the whole name, expressions anywhere in it, and the
// character named for a pattern that is neither.
#include "results/SearchPattern.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

// A pattern with names it must match and names it must not.
struct NameCase {
    std::u16string pattern;
    std::vector<std::u16string> matching;
    std::vector<std::u16string> other;
};

TEST(SearchPattern, GlobsMatchWholeNamesAndEverythingElseIsAnExpression) {
    // In a glob "*" spans any run, even an empty one (".txt"), and "?" exactly one character,
    // non-ASCII ones included; case is ignored as in expressions.
    const std::vector<NameCase> cases = {
        {u"*.txt", {u"a.txt", u"NOTES.TXT", u".txt"}, {u"a.txt.bak", u"atxt", u"a.text"}},
        {u"IMG_????.JPG", {u"img_0001.jpg", u"IMG_\u65e5\u672c\u8a9e\u3042.JPG"}, {u"IMG_001.JPG", u"xIMG_0001.JPG"}},
        {u"*.doc|*.xls", {u"x.doc", u"Budget.XLS"}, {u"x.docx", u"doc"}},
        {u"report?", {u"report1"}, {u"report", u"my report1"}},
        // No "*" or "?": an expression found anywhere, as before.
        {u"doc|xls", {u"x.docx", u"budget.XLS"}, {u"photo.jpg"}},
        {u"\\.jpg$", {u"a.JPG"}, {u"a.jpg.txt"}},
        // "*" or "?" with other expression syntax stays an expression.
        {u"^f2[0-9]?\\.txt", {u"f2.txt", u"F25.txt"}, {u"f255.txt"}},
    };
    for (const NameCase& test : cases) {
        // compile gives an empty result for a refused pattern.
        const auto matcher = NameMatcher::compile(test.pattern);
        ASSERT_TRUE(matcher);
        for (const auto& name : test.matching) EXPECT_TRUE(matcher->matches(name));
        for (const auto& name : test.other) EXPECT_FALSE(matcher->matches(name));
    }
    // A pattern without "*" or "?" has no glob translation.
    EXPECT_FALSE(globExpression(u"doc|xls"));
    // "*" becomes [\s\S]* so it spans every character, "." is escaped, and ^(?:…)$ anchors the
    // whole alternation at once.
    EXPECT_EQ(globExpression(u"*.a"), u"^(?:[\\s\\S]*\\.a)$") << "the translation stays apart from the engine";
}

TEST(SearchPattern, APatternThatIsNeitherNamesTheCharacterAtFault) {
    // Positions count from 1; in "a(b(c)" the inner group closes, so the open one is the "(" at 2.
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"(", "The \"(\" at character 1 is never closed."},
        {u"a(b(c)", "The \"(\" at character 2 is never closed."},
        {u"a)b", "The \")\" at character 2 closes a group that was never opened."},
        {u"+abc", "The \"+\" at character 1 has nothing before it to repeat."},
        {u"a|+b", "The \"+\" at character 3 has nothing before it to repeat."},
        {u"ab[c", "The \"[\" at character 3 starts a set of characters that is never closed."},
        {u"a{x}", "The \"{\" at character 2 is not a repeat count such as {2} or {1,3}."},
        {u"abc\\", "The \"\\\" at character 4 ends the pattern with nothing after it."},
        {u"doc|xls", ""},
        {u"(?:a|b)+?x{2,3}[)(]\\(", ""},
    };
    for (const auto& [pattern, problem] : cases) {
        EXPECT_EQ(patternProblem(pattern), problem);
        // A pattern compiles exactly when no problem is named for it.
        EXPECT_EQ(NameMatcher::compile(pattern).has_value(), problem.empty()) << problem;
    }
    // The refusal wraps the same problem text the driver shows.
    EXPECT_EQ(patternRefusal(u"a)"),
              "such characters are not allowed for search.Try again with different pattern.\n"
              "The \")\" at character 2 closes a group that was never opened.");
}

}  // namespace
}  // namespace quillon
