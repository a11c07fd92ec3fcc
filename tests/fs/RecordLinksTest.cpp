// Damaged volumes whose parent links loop: one record of each loop stays unlinked,
// the root when it is on the loop, so that no folder lies below itself.
#include "fs/RecordLinks.h"

#include <gtest/gtest.h>

#include <map>

namespace quillon {
namespace {

struct LoopCase {
    const char* what;
    std::map<RecordRef, RecordRef> parents;  // record -> parent
    RecordRef root;
    std::unordered_set<RecordRef> breakers;
};

TEST(RecordLinks, OneRecordOfEachLoopStaysOutTheRootFirst) {
    const LoopCase cases[] = {
        {"a tree", {{5, kNoRecord}, {11, 5}, {12, 11}}, 5, {}},
        {"the root under its own folder", {{5, 11}, {11, 5}, {12, 11}}, 5, {5}},
        {"two folders under each other", {{5, kNoRecord}, {20, 21}, {21, 20}, {22, 21}}, 5, {20}},
        {"a folder under itself", {{30, 30}}, 5, {30}},
        {"two loops", {{1, 2}, {2, 1}, {3, 4}, {4, 3}}, 5, {1, 3}},
    };
    for (const LoopCase& c : cases) {
        std::vector<RecordRef> records;
        for (const auto& [record, parent] : c.parents) records.push_back(record);
        const auto breakers = loopBreakers(
            records, [&](RecordRef r) { return c.parents.at(r); }, [&](RecordRef r) { return r == c.root; });
        EXPECT_EQ(breakers, c.breakers) << c.what;
    }
}

}  // namespace
}  // namespace quillon
