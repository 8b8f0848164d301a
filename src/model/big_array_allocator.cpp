#include "model/big_array_allocator.h"

#include <cstdint>

#include <sys/mman.h>

namespace tamsel {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a mapping of its own is not worth the system calls. A block
// from here on is rounded up to whole huge pages; the part never written
// takes no memory.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

std::size_t MappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* AllocateBigArray(std::size_t bytes)
{
    static_assert(alignof(std::max_align_t) <= kHugePage);
    if (bytes < kMappedFrom) return ::operator new(bytes);
    const std::size_t size = MappedSize(bytes);
    // Map one huge page more, then trim, so that the block starts on a
    // huge-page boundary and every page of it can be a huge one.
    void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::size_t tail = kHugePage - (aligned - start);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    // Advice only: without huge pages the block still works.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeBigArray(void* block, std::size_t bytes) noexcept
{
    if (bytes < kMappedFrom) {
        ::operator delete(block);
    } else {
        ::munmap(block, MappedSize(bytes));
    }
}

}  // namespace tamsel
