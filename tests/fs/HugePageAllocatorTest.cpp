// The huge-page allocator behind the engines' large arrays.
#include "fs/HugePageAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quillon {
namespace {

TEST(HugePageAllocator, ArraysGrowingPastTheBlockSizeKeepTheirValues) {
    std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> values;
    // From small blocks to mapped ones and on through several regrowths.
    for (std::uint64_t i = 0; i < 3 * kHugePageBlock / sizeof(std::uint64_t); ++i) values.push_back(i * 7);
    for (std::uint64_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], i * 7) << i;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % (std::uintptr_t{2} << 20), 0u)
        << "large blocks start on a huge-page boundary";
    values.shrink_to_fit();
    values.resize(10);
    values.shrink_to_fit();
    EXPECT_EQ(values[9], 63u);
}

TEST(HugePageAllocator, SizesThatCannotBeAreRefused) {
    HugePageAllocator<std::uint64_t> allocator;
    EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 4)), std::bad_array_new_length);
    EXPECT_EQ(hugePageMemory(SIZE_MAX - 1), nullptr);
}

}  // namespace
}  // namespace quillon
