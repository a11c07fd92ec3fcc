// $FILE_NAME and $STANDARD_INFORMATION values decoded from bytes.
#include <gtest/gtest.h>

#include <vector>

#include "fs/ntfs/NtfsFileName.h"
#include "fs/ntfs/NtfsStandardInformation.h"

namespace quillon {
namespace {

// Writes `value` little-endian, lowest byte first, into `width` bytes at `offset`; 4096 at width 8
// gives 00 10 00 00 00 00 00 00. The caller keeps offset plus width within the vector.
void putLe(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value, int width) {
    for (int k = 0; k < width; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// A $FILE_NAME value of `size` bytes whose name length says `length`; the name is "a", "ab", ...
std::vector<std::uint8_t> fileNameValue(std::uint64_t parentReference, std::uint32_t flags, std::uint8_t length,
                                        std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    // A value shorter than 0x42 bytes stays all zeros, which the 0x41-byte case below relies on.
    if (size < 0x42) return bytes;
    putLe(bytes, 0x00, parentReference, 8);
    putLe(bytes, 0x28, 4096, 8);
    putLe(bytes, 0x38, flags, 4);
    bytes[0x40] = length;
    // Name units are filled to the end of the value, whatever `length` says: size 0x48 holds three
    // units, "abc". So length 4 in 0x48 bytes claims 8 name bytes where 6 remain.
    for (std::size_t k = 0; 0x42 + 2 * k + 1 < size; ++k) bytes[0x42 + 2 * k] = static_cast<std::uint8_t>('a' + k % 26);
    return bytes;
}

// Builds the expected name in the same pattern, wrapping after 'z', so 255 characters fit exactly
// in 0x42 + 510 = 0x240 bytes.
std::u16string alphabet(std::size_t length) {
    std::u16string out;
    for (std::size_t k = 0; k < length; ++k) out += static_cast<char16_t>(u'a' + k % 26);
    return out;
}

TEST(NtfsFileName, DecodesParentFlagsAndName) {
    struct Case {
        std::uint64_t reference;
        std::uint32_t flags;
        std::uint8_t length;
        std::size_t size;
        std::int64_t parent;
        bool folder;
        std::optional<std::u16string> name;
    };
    const Case cases[] = {
        {0x0005'000000000005ull, 0x20, 3, 0x48, 5, false, u"abc"},              // sequence number dropped
        {0x0001'000000000010ull, 0x10000000, 2, 0x46, 16, true, u"ab"},
        {0x0000'800000000000ull, 0, 0, 0x42, -0x800000000000ll, false, u""},   // bit 47 sign-extends
        {5, 0, 255, 0x240, 5, false, alphabet(255)},                            // the longest name
        {5, 0, 4, 0x48, 5, false, std::nullopt},                                // runs past the value
    };
    for (const Case& c : cases) {
        const auto bytes = fileNameValue(c.reference, c.flags, c.length, c.size);
        const auto parsed = NtfsFileName::parse(ByteView(bytes.data(), bytes.size()));
        // A name that runs past the value still parses; only `name` is left empty.
        ASSERT_TRUE(parsed) << c.size;
        EXPECT_EQ(parsed->parentRecord, c.parent);
        EXPECT_EQ(parsed->isDirectory(), c.folder);
        EXPECT_EQ(parsed->allocatedSize, 4096u);
        EXPECT_EQ(parsed->name, c.name);
    }
    // One byte short of the fixed 0x42-byte part: parse yields nothing.
    const auto cut = fileNameValue(5, 0, 0, 0x41);
    EXPECT_FALSE(NtfsFileName::parse(ByteView(cut.data(), cut.size())));
}

TEST(NtfsStandardInformation, ReadsTheTimesOrNothing) {
    std::vector<std::uint8_t> bytes(0x48, 0);
    putLe(bytes, 0x00, 111, 8);
    putLe(bytes, 0x08, 222, 8);
    putLe(bytes, 0x10, 333, 8);  // the record's change time, not shown
    putLe(bytes, 0x18, 444, 8);
    const auto parsed = NtfsStandardInformation::parse(ByteView(bytes.data(), bytes.size()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->created, 111u);
    EXPECT_EQ(parsed->modified, 222u);
    EXPECT_EQ(parsed->accessed, 444u);
    // 0x1F bytes end one byte inside the access time at 0x18..0x1F, so nothing is read.
    EXPECT_FALSE(NtfsStandardInformation::parse(ByteView(bytes.data(), 0x1F)));
}

}  // namespace
}  // namespace quillon
