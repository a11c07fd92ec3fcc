// An allocator for the engines' large record arrays that asks for huge pages.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace quillon {

// Blocks of at least this size are mapped on their own, aligned for huge pages.
constexpr std::size_t kHugePageBlock = std::size_t{1} << 20;

// Memory for `bytes` (at least kHugePageBlock) that the kernel may back with 2 MiB
// pages; null when there is none. Freed with freeHugePageMemory and the same size.
void* hugePageMemory(std::size_t bytes);
void freeHugePageMemory(void* memory, std::size_t bytes);

// Filling an array of 100,000 records touches thousands of fresh 4 KiB pages, and
// each first touch is a page fault that costs microseconds: the listing of a large
// volume spent half its time there. With huge pages it takes a few faults. Small
// blocks come from the ordinary allocator.
template <typename T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) {}

    T* allocate(std::size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePageBlock) return std::allocator<T>().allocate(count);
        void* memory = hugePageMemory(bytes);
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePageBlock) return std::allocator<T>().deallocate(memory, count);
        freeHugePageMemory(memory, bytes);
    }

    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const {
        return true;
    }
};

}  // namespace quillon
