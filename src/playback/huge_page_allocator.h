#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace tamsel {

// An allocator for the few large arrays of a song: blocks of several
// megabytes come from the kernel with transparent huge pages asked for, so
// that filling them takes a handful of page faults instead of thousands.
// Smaller blocks come from the ordinary heap.
template <typename T>
struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    HugePageAllocator() = default;
    template <typename U>
    explicit HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < 2 * kHugePage) return std::allocator<T>().allocate(count);
        void* block = mmap(nullptr, Rounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        // Only advice: where the system has no huge pages, plain pages serve.
        madvise(block, Rounded(bytes), MADV_HUGEPAGE);
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < 2 * kHugePage)
            std::allocator<T>().deallocate(block, count);
        else
            munmap(block, Rounded(bytes));
    }

    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
};

}  // namespace tamsel
