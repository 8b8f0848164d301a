#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "playback/spsc_queue.h"

namespace tamsel {
namespace {

TEST(SpscQueueTest, RefusesToBeMadeWithoutRoom)
{
    EXPECT_THROW(SpscQueue<int>(0), std::invalid_argument);
}

// Filled to its room and emptied again, over and over, so that the ends
// wrap round the slots at every place: the queue holds exactly its room,
// refuses the next item without taking it, and gives items back in order.
TEST(SpscQueueTest, HoldsExactlyItsRoomInOrderAsItsEndsWrapRound)
{
    for (const std::size_t room : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(room);
        SpscQueue<int> queue(room);
        EXPECT_FALSE(queue.Pop());
        int next = 0;
        int expected = 0;
        // Room + 2 rounds of a fill that starts one slot later each time.
        for (std::size_t round = 0; round < room + 2; ++round) {
            for (std::size_t i = 0; i < room; ++i) ASSERT_TRUE(queue.Push(next++));
            EXPECT_FALSE(queue.Push(-1));
            for (std::size_t i = 0; i < room; ++i) {
                const auto item = queue.Pop();
                ASSERT_TRUE(item);
                EXPECT_EQ(*item, expected++);
            }
            EXPECT_FALSE(queue.Pop());
            // One item through on its own moves the ends on by one slot.
            ASSERT_TRUE(queue.Push(next++));
            EXPECT_EQ(queue.Pop(), expected++);
        }
        // A room's worth fits again after a partial drain.
        for (std::size_t i = 0; i < room; ++i) ASSERT_TRUE(queue.Push(next++));
        EXPECT_EQ(queue.Pop(), expected++);
        EXPECT_TRUE(queue.Push(next++));
        EXPECT_FALSE(queue.Push(-1));
    }
}

// An item of several words, each derived from the first: a copy made while
// the slot was being written shows as a mismatch.
struct Stamped {
    std::uint64_t value = 0;
    std::uint64_t twice = 0;
    std::uint64_t inverted = ~std::uint64_t{0};
    [[nodiscard]] static Stamped Of(std::uint64_t value) { return {value, value * 2, ~value}; }
    [[nodiscard]] bool Whole() const { return twice == value * 2 && inverted == ~value; }
};

// One thread pushes and another pops, as the controller and the audio
// callback do, with the queue full and empty many times over: every item
// arrives once, whole and in order. Neither side sleeps: the test is
// bounded by its count of items, not by time.
TEST(SpscQueueTest, TwoThreadsPassEveryItemWholeAndInOrder)
{
    constexpr std::uint64_t kItems = 200'000;
    SpscQueue<Stamped> queue(7);
    std::thread writer([&] {
        for (std::uint64_t i = 1; i <= kItems; ++i)
            while (!queue.Push(Stamped::Of(i))) std::this_thread::yield();
    });
    std::uint64_t expected = 1;
    std::uint64_t torn = 0;
    std::uint64_t outOfOrder = 0;
    while (expected <= kItems) {
        const auto item = queue.Pop();
        if (!item) {
            std::this_thread::yield();
            continue;
        }
        if (!item->Whole()) ++torn;
        if (item->value != expected) ++outOfOrder;
        expected = item->value + 1;
    }
    writer.join();
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_FALSE(queue.Pop());
}

// Of a size no whole number of words, so that the last word is partly padding.
struct Odd {
    std::uint64_t a = 0;
    std::uint32_t b = 0;
    std::uint8_t c = 0;
    friend bool operator==(const Odd&, const Odd&) = default;
};

TEST(SnapshotCellTest, GivesBackTheLastValueStored)
{
    SnapshotCell<Odd> cell;
    EXPECT_EQ(cell.Load(), Odd{});
    for (const Odd value : {Odd{1, 2, 3}, Odd{~0ull, 0xFFFFFFFF, 0xFF}, Odd{}}) {
        cell.Store(value);
        EXPECT_EQ(cell.Load(), value);
        EXPECT_EQ(cell.Load(), value) << "a load leaves the value where it is";
    }
    EXPECT_EQ(SnapshotCell<Odd>(Odd{4, 5, 6}).Load(), (Odd{4, 5, 6}));
}

// Sixteen words, each the same number: a load that mixes two stores shows.
struct Wide {
    std::uint64_t words[16]{};
    [[nodiscard]] static Wide Of(std::uint64_t value)
    {
        Wide wide;
        for (auto& word : wide.words) word = value;
        return wide;
    }
    [[nodiscard]] bool Whole() const
    {
        for (const auto word : words)
            if (word != words[0]) return false;
        return true;
    }
};

// A writer stores ever larger values while a reader loads: the reader never
// sees half of one value and half of another, and never goes back in time.
TEST(SnapshotCellTest, AReaderNeverSeesATornOrOlderValue)
{
    constexpr std::uint64_t kStores = 200'000;
    SnapshotCell<Wide> cell(Wide::Of(0));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint64_t i = 1; i <= kStores; ++i) cell.Store(Wide::Of(i));
        done.store(true);
    });
    std::uint64_t last = 0;
    std::uint64_t torn = 0;
    std::uint64_t backwards = 0;
    std::uint64_t loads = 0;
    // Until the writer is done, and then once more for its last value.
    for (bool finished = false; !finished;) {
        finished = done.load();
        const Wide seen = cell.Load();
        ++loads;
        if (!seen.Whole()) ++torn;
        if (seen.words[0] < last) ++backwards;
        last = seen.words[0];
    }
    writer.join();
    EXPECT_EQ(torn, 0u) << "of " << loads << " loads";
    EXPECT_EQ(backwards, 0u) << "of " << loads << " loads";
    EXPECT_EQ(last, kStores);
}

}  // namespace
}  // namespace tamsel
