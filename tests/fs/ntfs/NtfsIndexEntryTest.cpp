// Index entries of deleted names in the unused space of an index record: found at
// their 8-byte places after the used part, only for the folder they name, never past
// the allocated part, and never from bytes that only look like a start.
#include "fs/ntfs/NtfsIndexEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

void putLe(Bytes& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An entry for `name` in folder `parent`, naming record `record` with sequence `sequence`.
Bytes entry(std::uint64_t record, std::uint16_t sequence, std::uint64_t parent, const std::u16string& name) {
    const std::size_t keyLength = 0x42 + 2 * name.size();
    Bytes out((0x10 + keyLength + 7) / 8 * 8, 0);
    putLe(out, 0, record | (std::uint64_t{sequence} << 48), 8);
    putLe(out, 8, out.size(), 2);
    putLe(out, 10, keyLength, 2);
    putLe(out, 0x10, parent | (std::uint64_t{1} << 48), 8);
    putLe(out, 0x10 + 0x08, 132000000000000000ull, 8);  // created
    putLe(out, 0x10 + 0x30, 1234, 8);                     // real size
    out[0x10 + 0x40] = static_cast<std::uint8_t>(name.size());
    out[0x10 + 0x41] = 1;
    for (std::size_t i = 0; i < name.size(); ++i) putLe(out, 0x10 + 0x42 + 2 * i, name[i], 2);
    return out;
}

TEST(NtfsIndexEntry, DeletedNamesInTheSlackOfAnIndexRecord) {
    Bytes record(4096, 0);
    std::memcpy(record.data(), "INDX", 4);
    const Bytes live = entry(70, 1, 64, u"kept.txt");
    const Bytes gone = entry(71, 3, 64, u"gone.txt");
    const Bytes elsewhere = entry(72, 1, 99, u"other.txt");
    const Bytes cut = entry(73, 1, 64, u"cut off.txt");
    // The last entry, once removed: the end entry (16 bytes, flag 2) written over its start.
    Bytes lastGone = entry(74, 1, 64, u"last.txt");
    std::fill(lastGone.begin(), lastGone.begin() + 16, 0);
    lastGone[8] = 0x10;
    lastGone[12] = 0x02;
    // Used: one entry and the end entry; then the slack, allocated up to `allocated`.
    std::size_t at = 0x40;
    std::copy(live.begin(), live.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
    at += live.size() + 16;
    const std::size_t used = at;
    at += 8;  // stale bytes that start no entry
    record[at - 8] = 0xAB;
    for (const Bytes* stale : std::initializer_list<const Bytes*>{&gone, &elsewhere, &lastGone}) {
        std::copy(stale->begin(), stale->end(), record.begin() + static_cast<std::ptrdiff_t>(at));
        at += stale->size();
    }
    std::copy(cut.begin(), cut.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
    const std::size_t allocated = at + cut.size() - 8;
    putLe(record, 0x18, 0x40 - 0x18, 4);
    putLe(record, 0x1C, used - 0x18, 4);
    putLe(record, 0x20, allocated - 0x18, 4);

    const ByteView slack = indexRecordSlack(ByteView(record.data(), record.size()));
    EXPECT_EQ(slack.size(), allocated - used + 16) << "from the node's end entry on";
    const auto found = slackEntries(slack, 64);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].name, u"last.txt");
    EXPECT_EQ(found[1].recordNumber, NtfsIndexEntry::kUnknownRecord);
    EXPECT_EQ(found[0].name, u"gone.txt");
    EXPECT_EQ(found[0].recordNumber, 71u);
    EXPECT_EQ(found[0].sequence, 3);
    EXPECT_EQ(found[0].realSize, 1234u);
    EXPECT_EQ(found[0].created, 132000000000000000ull);
    EXPECT_EQ(slackEntries(slack, 99).size(), 1u) << "only the folder the entry names";

    // Neither a record without the signature nor one whose lengths lie has slack.
    record[0] = 'X';
    EXPECT_EQ(indexRecordSlack(ByteView(record.data(), record.size())).size(), 0u);
    record[0] = 'I';
    putLe(record, 0x1C, 8000, 4);
    EXPECT_EQ(indexRecordSlack(ByteView(record.data(), record.size())).size(), 0u);
}

TEST(NtfsIndexEntry, EntriesWhoseLengthsDoNotFitTheirName) {
    Bytes good = entry(80, 1, 5, u"name.txt");
    EXPECT_TRUE(NtfsIndexEntry::parse(ByteView(good.data(), good.size()), 0));
    const struct {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    } damage[] = {{"key length", 10, 0x44}, {"entry length not a multiple of 8", 8, 0x61},
                  {"name space", 0x51, 7}, {"empty name", 0x50, 0}, {"NUL in the name", 0x52, 0}};
    for (const auto& d : damage) {
        Bytes bad = good;
        bad[d.at] = d.value;
        EXPECT_FALSE(NtfsIndexEntry::parse(ByteView(bad.data(), bad.size()), 0)) << d.what;
    }
    EXPECT_FALSE(NtfsIndexEntry::parse(ByteView(good.data(), good.size() - 8), 0)) << "cut off";
}

}  // namespace
}  // namespace quillon
