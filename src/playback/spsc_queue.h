#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace tamsel {

// A queue of fixed room between one thread that pushes and one that pops,
// neither of which ever waits, locks or allocates: the room is taken when
// the queue is made.
template <typename T>
class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied across threads as they are");

public:
    explicit SpscQueue(std::size_t room) : m_Slots(room + 1)
    {
        if (room == 0) throw std::invalid_argument("SpscQueue needs room");
    }
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    // False when the queue is full; the item is not taken then.
    [[nodiscard]] bool Push(const T& item) noexcept
    {
        const std::size_t tail = m_Tail.load(std::memory_order_relaxed);
        const std::size_t next = Next(tail);
        if (next == m_Head.load(std::memory_order_acquire)) return false;
        m_Slots[tail] = item;
        m_Tail.store(next, std::memory_order_release);
        return true;
    }

    [[nodiscard]] std::optional<T> Pop() noexcept
    {
        const std::size_t head = m_Head.load(std::memory_order_relaxed);
        if (head == m_Tail.load(std::memory_order_acquire)) return std::nullopt;
        T item = m_Slots[head];
        m_Head.store(Next(head), std::memory_order_release);
        return item;
    }

private:
    [[nodiscard]] std::size_t Next(std::size_t index) const noexcept { return index + 1 == m_Slots.size() ? 0 : index + 1; }

    std::vector<T> m_Slots;
    alignas(64) std::atomic<std::size_t> m_Head{0};
    alignas(64) std::atomic<std::size_t> m_Tail{0};
};

// One value written by one thread and read by others without a lock: a
// reader never waits for the writer and never sees half of one write.
template <typename T>
class SnapshotCell {
    static_assert(std::is_trivially_copyable_v<T>, "the value is copied word by word");
    static constexpr std::size_t kWords = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

public:
    explicit SnapshotCell(const T& value = {}) noexcept { Store(value); }

    void Store(const T& value) noexcept
    {
        std::uint64_t words[kWords]{};
        std::memcpy(words, &value, sizeof(T));
        const std::uint64_t version = m_Version.load(std::memory_order_relaxed);
        m_Version.store(version + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < kWords; ++i) m_Words[i].store(words[i], std::memory_order_relaxed);
        m_Version.store(version + 2, std::memory_order_release);
    }

    [[nodiscard]] T Load() const noexcept
    {
        std::uint64_t words[kWords]{};
        for (;;) {
            const std::uint64_t before = m_Version.load(std::memory_order_acquire);
            for (std::size_t i = 0; i < kWords; ++i) words[i] = m_Words[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1) == 0 && m_Version.load(std::memory_order_relaxed) == before) break;
        }
        T value;
        std::memcpy(&value, words, sizeof(T));
        return value;
    }

private:
    std::atomic<std::uint64_t> m_Version{0};
    std::atomic<std::uint64_t> m_Words[kWords]{};
};

}  // namespace tamsel
