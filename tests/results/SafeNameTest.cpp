// Recovered names made safe for the host, and duplicate names kept apart.
#include "results/SafeName.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(SafeName, TrimsBlanksAtBothEnds) {
    // Spaces and tabs are cut from both ends, and a name that is all blanks becomes empty.
    EXPECT_EQ(trimmed(u"  a b \t"), u"a b");
    EXPECT_EQ(trimmed(u"   "), u"");
}

TEST(SafeName, HostNamesNeverLeaveTheirFolder) {
    // Slashes, dots making up "." or "..", an empty name, NUL and control bytes all become
    // underscores. A backslash and non-ASCII characters pass through, the latter as UTF-8.
    EXPECT_EQ(safeHostName(u"a/b"), "a_b");
    EXPECT_EQ(safeHostName(u"."), "_");
    EXPECT_EQ(safeHostName(u".."), "__");
    EXPECT_EQ(safeHostName(u""), "_");
    EXPECT_EQ(safeHostName(std::u16string(u"a\0b\u001f\u007f", 5)), "a_b__");
    EXPECT_EQ(safeHostName(u"a\\b"), "a\\b") << "a backslash is an ordinary character here";
    EXPECT_EQ(safeHostName(u"日本語.txt"), "日本語.txt");
}

TEST(SafeName, LongNamesAreCutOnACharacterKeepingTheExtension) {
    // 200 three-byte characters plus ".txt" make 604 bytes. The cut keeps at most 255 bytes, keeps
    // the extension, and leaves a stem whose length is a multiple of three.
    const std::u16string name = std::u16string(200, u'日') + u".txt";  // 604 bytes of UTF-8
    const std::string safe = safeHostName(name);
    EXPECT_LE(safe.size(), 255u);
    EXPECT_EQ(safe.substr(safe.size() - 4), ".txt");
    EXPECT_EQ((safe.size() - 4) % 3, 0u) << "no character is split";
}

TEST(SafeName, SecondAndLaterUsesOfANameGetANumber) {
    FolderNames names;
    // Each repeat gets the next number in brackets before the extension. A name with no extension,
    // or one starting with a dot, gets the number at its end.
    EXPECT_EQ(names.claim("a.txt"), "a.txt");
    EXPECT_EQ(names.claim("a.txt"), "a (1).txt");
    EXPECT_EQ(names.claim("a.txt"), "a (2).txt");
    EXPECT_EQ(names.claim("Makefile"), "Makefile");
    EXPECT_EQ(names.claim("Makefile"), "Makefile (1)");
    EXPECT_EQ(names.claim(".bashrc"), ".bashrc");
    EXPECT_EQ(names.claim(".bashrc"), ".bashrc (1)");
}

}  // namespace
}  // namespace quillon
