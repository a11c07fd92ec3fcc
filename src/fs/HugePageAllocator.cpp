// Huge-page-aligned memory for large record arrays.
#include "fs/HugePageAllocator.h"

#include <cstdint>
#include <sys/mman.h>

namespace quillon {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundUpToHugePage(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* hugePageMemory(std::size_t bytes) {
    if (bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
    const std::size_t size = roundUpToHugePage(bytes);
    // Mapped one huge page larger, then trimmed to an aligned start.
    const std::size_t mappedSize = size + kHugePage;
    void* mapped = ::mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::size_t tail = mappedSize - (aligned - start) - size;
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: without it, 4 KiB pages
#endif
    return reinterpret_cast<void*>(aligned);
}

void freeHugePageMemory(void* memory, std::size_t bytes) {
    if (memory) ::munmap(memory, roundUpToHugePage(bytes));
}

}  // namespace quillon
