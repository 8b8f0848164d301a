#pragma once

#include <cstddef>
#include <new>

namespace tamsel {

// Memory for the large event arrays of a song. Blocks of a MiB and more are
// mapped whole and offered huge pages, so that filling them costs a few
// page faults instead of one every 4 KiB; smaller ones come from operator new.
void* AllocateBigArray(std::size_t bytes);
void FreeBigArray(void* block, std::size_t bytes) noexcept;

template <typename T>
struct BigArrayAllocator {
    using value_type = T;

    BigArrayAllocator() noexcept = default;
    template <typename U>
    BigArrayAllocator(const BigArrayAllocator<U>&) noexcept
    {
    }

    [[nodiscard]] T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateBigArray(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept { FreeBigArray(block, count * sizeof(T)); }

    template <typename U>
    bool operator==(const BigArrayAllocator<U>&) const noexcept
    {
        return true;
    }
};

}  // namespace tamsel
