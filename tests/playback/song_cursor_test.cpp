#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "playback/song_cursor.h"
#include "playback/test_support.h"

// Counts the allocations made on this thread while `countAllocations` is set.
namespace {
thread_local bool countAllocations = false;
thread_local int allocations = 0;
}  // namespace

void* operator new(std::size_t size)
{
    if (countAllocations) ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// The library's temporary buffers (stable_sort) come from these and go back
// through the deletes below: all of them must be ours.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (countAllocations) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// GCC takes these for a mismatch of new and free, though they are the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace tamsel {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct Delivered {
    Bytes message;
    std::int64_t frame;  // from the cursor's first frame
    friend bool operator==(const Delivered&, const Delivered&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Delivered& d)
    {
        out << d.frame << ":";
        for (const auto byte : d.message) out << ' ' << std::hex << int(byte) << std::dec;
        return out;
    }
};

// Records what a cursor hands out, at frames counted from the cursor's start.
struct RecordingSink final : CursorSink {
    void Deliver(std::span<const std::uint8_t> message, std::int64_t frame) override
    {
        got.push_back({Bytes(message.begin(), message.end()), base + frame});
    }
    // Advances `cursor` by `frames` in pieces of `piece`.
    void Run(SongCursor& cursor, std::int64_t frames, std::int64_t rate = 1000, std::int64_t piece = 1 << 30)
    {
        for (std::int64_t done = 0; done < frames;) {
            const std::int64_t step = std::min(piece, frames - done);
            cursor.Advance(step, rate, *this);
            done += step;
            base += step;
        }
    }
    std::int64_t base = 0;
    std::vector<Delivered> got;
};

// 500 ticks a quarter at the default 120 bpm: a tick is a millisecond, and
// so is a frame at the rate of 1000 the tests use.
std::shared_ptr<const TimedSong> Timed(std::initializer_list<std::pair<std::uint32_t, Bytes>> events, std::uint32_t end)
{
    return std::make_shared<const TimedSong>(TimedSong::FromSong(test::Song(500, events, end)));
}

// A note on channel 1 (0 to 100 ms), a drum hit, and a note on channel 2 (250 to 400 ms).
std::shared_ptr<const TimedSong> TwoNotes()
{
    return Timed({{0, {0xC0, 5}}, {0, {0xB0, 7, 100}}, {0, {0x90, 60, 100}}, {0, {0x99, 36, 100}}, {100, {0x80, 60, 0}},
                  {100, {0x89, 36, 0}}, {250, {0x91, 64, 90}}, {400, {0x81, 64, 0}}},
                 500);
}

TEST(SongCursorTest, HandsOutEveryMessageOnItsFrameAsTheTransportShapesIt)
{
    std::bitset<16> firstChannel;
    firstChannel.set(0);
    struct Case {
        const char* name;
        TransportSettings settings;
        std::vector<Delivered> expected;
    };
    const Case cases[] = {
        {"as written", {}, {{{0xC0, 5}, 0}, {{0xB0, 7, 100}, 0}, {{0x90, 60, 100}, 0}, {{0x99, 36, 100}, 0},
                            {{0x80, 60, 0}, 100}, {{0x89, 36, 0}, 100}, {{0x91, 64, 90}, 250}, {{0x81, 64, 0}, 400}}},
        {"twice as fast", {.speed = 2}, {{{0xC0, 5}, 0}, {{0xB0, 7, 100}, 0}, {{0x90, 60, 100}, 0}, {{0x99, 36, 100}, 0},
                                         {{0x80, 60, 0}, 50}, {{0x89, 36, 0}, 50}, {{0x91, 64, 90}, 125}, {{0x81, 64, 0}, 200}}},
        {"three semitones up, drums stay", {.transpose = 3},
         {{{0xC0, 5}, 0}, {{0xB0, 7, 100}, 0}, {{0x90, 63, 100}, 0}, {{0x99, 36, 100}, 0},
          {{0x80, 63, 0}, 100}, {{0x89, 36, 0}, 100}, {{0x91, 67, 90}, 250}, {{0x81, 67, 0}, 400}}},
        // Channels the song leaves at their power-on volume get it scaled before their first note.
        {"half volume", {.volumePercent = 50},
         {{{0xC0, 5}, 0}, {{0xB0, 7, 50}, 0}, {{0x90, 60, 100}, 0}, {{0xB9, 7, 50}, 0}, {{0x99, 36, 100}, 0},
          {{0x80, 60, 0}, 100}, {{0x89, 36, 0}, 100}, {{0xB1, 7, 50}, 250}, {{0x91, 64, 90}, 250}, {{0x81, 64, 0}, 400}}},
        {"channel 1 muted", {.muted = firstChannel},
         {{{0xC0, 5}, 0}, {{0xB0, 7, 100}, 0}, {{0x99, 36, 100}, 0}, {{0x89, 36, 0}, 100}, {{0x91, 64, 90}, 250}, {{0x81, 64, 0}, 400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Spans of one frame, of an odd size and the whole song at once hand out the same.
        for (const std::int64_t piece : {1, 7, 4096}) {
            SongCursor cursor(TwoNotes(), c.settings);
            RecordingSink sink;
            sink.Run(cursor, 600, 1000, piece);
            EXPECT_EQ(sink.got, c.expected) << "in pieces of " << piece;
            EXPECT_TRUE(cursor.Ended());
            EXPECT_EQ(cursor.Position(), 500ms);
        }
    }
}

TEST(SongCursorTest, NewSettingsTakeEffectFromThePresentPlaceWithoutAJump)
{
    std::bitset<16> firstChannel;
    firstChannel.set(0);
    struct Case {
        const char* name;
        TransportSettings change;  // at 50 ms
        std::vector<Delivered> expected;  // from 50 ms to 260 ms of output time
        std::chrono::nanoseconds position;  // at 260 ms of output time
    };
    const Case cases[] = {
        // The rest of the song comes twice as fast from 50 ms on.
        {"faster", {.speed = 2}, {{{0x80, 60, 0}, 75}, {{0x89, 36, 0}, 75}, {{0x91, 64, 90}, 150}, {{0x81, 64, 0}, 225}}, 470ms},
        // The held note ends on the key it was struck with.
        {"transposed while a note sounds", {.transpose = 2}, {{{0x80, 60, 0}, 100}, {{0x89, 36, 0}, 100}, {{0x91, 66, 90}, 250}}, 260ms},
        // A newly muted channel's notes end at once, and their own note-offs are dropped.
        {"muted while a note sounds", {.muted = firstChannel}, {{{0x80, 60, 0}, 50}, {{0x89, 36, 0}, 100}, {{0x91, 64, 90}, 250}}, 260ms},
        // Every channel's volume is sent again under the new master volume, the song's or the power-on one.
        {"quieter", {.volumePercent = 20}, {{{0xB0, 7, 20}, 50}, {{0xB9, 7, 20}, 50}, {{0x80, 60, 0}, 100}, {{0x89, 36, 0}, 100}, {{0xB1, 7, 20}, 250}, {{0x91, 64, 90}, 250}}, 260ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongCursor cursor(TwoNotes());
        RecordingSink sink;
        sink.Run(cursor, 50);
        EXPECT_EQ(cursor.Position(), 50ms);
        sink.got.clear();
        cursor.SetTransport(c.change, sink);
        sink.Run(cursor, 210, 1000, 16);
        EXPECT_EQ(sink.got, c.expected);
        EXPECT_EQ(cursor.Position(), c.position);
    }
}

TEST(SongCursorTest, SeekSilencesWhatSoundsAndSendsTheStateThere)
{
    SongCursor cursor(TwoNotes());
    RecordingSink sink;
    sink.Run(cursor, 50);
    sink.got.clear();
    cursor.Seek(300ms, sink);
    EXPECT_EQ(cursor.Position(), 300ms);
    // The sounding note ends first, then every channel used falls silent.
    ASSERT_GE(sink.got.size(), 5U);
    EXPECT_EQ(sink.got[0], (Delivered{{0x80, 60, 0}, 50}));
    EXPECT_THAT(sink.got, ::testing::Contains(Delivered{{0xB0, 123, 0}, 50}));
    EXPECT_THAT(sink.got, ::testing::Contains(Delivered{{0xB9, 120, 0}, 50}));
    // The state at 300 ms follows: channel 1's program and volume.
    EXPECT_THAT(sink.got, ::testing::Contains(Delivered{{0xC0, 5}, 50}));
    EXPECT_THAT(sink.got, ::testing::Contains(Delivered{{0xB0, 7, 100}, 50}));
    EXPECT_THAT(sink.got, ::testing::Not(::testing::Contains(::testing::Field(&Delivered::message, Bytes{0x91, 64, 90}))));
    sink.got.clear();
    // Channel 2's note was struck before the place sought: its note-off is not sent.
    sink.Run(cursor, 200);
    EXPECT_TRUE(sink.got.empty()) << ::testing::PrintToString(sink.got);
    EXPECT_TRUE(cursor.Ended());

    // A seek back plays the song again from there.
    cursor.Seek(200ms, sink);
    sink.got.clear();
    sink.Run(cursor, 100);
    EXPECT_EQ(sink.got, (std::vector<Delivered>{{{0x91, 64, 90}, 300}}));
    EXPECT_FALSE(cursor.Ended());
}

TEST(SongCursorTest, PausedCursorHandsOutNothingAndResumesWhereItStood)
{
    SongCursor cursor(TwoNotes());
    RecordingSink sink;
    sink.Run(cursor, 50);
    sink.got.clear();
    cursor.Pause(sink);
    EXPECT_EQ(sink.got.front(), (Delivered{{0x80, 60, 0}, 50}));
    sink.got.clear();
    sink.Run(cursor, 1000);
    EXPECT_TRUE(sink.got.empty());
    EXPECT_EQ(cursor.Position(), 50ms);
    cursor.Resume();
    sink.Run(cursor, 250);
    // The notes cut by the pause get no second note-off.
    EXPECT_EQ(sink.got, (std::vector<Delivered>{{{0x91, 64, 90}, 1250}}));
}

TEST(SongCursorTest, AdvanceToASongTimeHandsOutWhatIsDueBeforeIt)
{
    SongCursor cursor(TwoNotes(), {.speed = 2});
    RecordingSink sink;
    cursor.AdvanceTo(250ms, sink);
    EXPECT_EQ(cursor.Position(), 250ms);
    EXPECT_EQ(sink.got.size(), 6U);
    EXPECT_EQ(sink.got.back(), (Delivered{{0x89, 36, 0}, 50'000'000}));  // 100 ms of song at twice the speed, in nanoseconds
    cursor.AdvanceTo(100ms, sink);
    EXPECT_EQ(cursor.Position(), 250ms);
}

// A note struck before the loop and held across its end, a controller set
// inside it, and a note after it that a loop never reaches.
std::shared_ptr<const TimedSong> LoopSong()
{
    return Timed({{0, {0xC0, 5}}, {50, {0xB0, 10, 20}}, {100, {0x90, 60, 100}}, {200, {0xB0, 10, 90}}, {250, {0x91, 64, 90}},
                  {350, {0x81, 64, 0}}, {360, {0x92, 70, 90}}, {380, {0x82, 70, 0}}},
                 400);
}

std::vector<Delivered> Between(const std::vector<Delivered>& all, std::int64_t from, std::int64_t to)
{
    std::vector<Delivered> part;
    for (const Delivered& d : all)
        if (d.frame >= from && d.frame < to) part.push_back({d.message, d.frame - from});
    return part;
}

TEST(SongCursorTest, FourPassesOfALoopAreFourCopiesOfOnePass)
{
    // At 1.5 times the speed and 44.1 kHz a pass is 6203.4 frames: the jump
    // falls on the frame the loop's end is due, from the pass's own start.
    constexpr std::int64_t kRate = 44100;
    SongCursor cursor(LoopSong(), {.speed = 1.5});
    cursor.SetLoop(100ms, 311ms);
    RecordingSink sink;
    const std::int64_t firstJump = std::llround(0.311 / 1.5 * kRate);
    const std::int64_t pass = std::llround(0.211 / 1.5 * kRate);
    sink.Run(cursor, firstJump + 4 * pass + 10, kRate, 512);

    const auto first = Between(sink.got, firstJump, firstJump + pass);
    // Each pass starts with the held notes' note-offs and the state at the loop's start.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], (Delivered{{0x80, 60, 0}, 0}));
    EXPECT_EQ(first[1], (Delivered{{0x81, 64, 0}, 0}));
    EXPECT_THAT(first, ::testing::Contains(Delivered{{0xB0, 10, 20}, 0}));
    EXPECT_THAT(first, ::testing::Contains(Delivered{{0x90, 60, 100}, 0}));
    EXPECT_THAT(first, ::testing::Contains(Delivered{{0xB0, 10, 90}, std::llround(0.1 / 1.5 * kRate)}));
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(Between(sink.got, firstJump + k * pass, firstJump + (k + 1) * pass), first) << "pass " << k + 1;
    // Nothing past the loop's end is ever reached, and before the first jump nothing of the next pass sounds.
    EXPECT_THAT(sink.got, ::testing::Not(::testing::Contains(::testing::Field(&Delivered::message, Bytes{0x92, 70, 90}))));
    const auto before = Between(sink.got, 0, firstJump);
    EXPECT_EQ(before.back(), (Delivered{{0x91, 64, 90}, std::llround(0.25 / 1.5 * kRate)}));
    EXPECT_FALSE(cursor.Ended());
}

TEST(SongCursorTest, RepeatStartsAgainFromPowerOnRightAtTheEnd)
{
    SongCursor cursor(LoopSong(), {.repeat = true});
    RecordingSink sink;
    sink.Run(cursor, 450, 1000, 64);
    const auto second = Between(sink.got, 400, 450);
    // The last notes ended with the song; every channel used starts from power-on, then the song's own start.
    ASSERT_FALSE(second.empty());
    EXPECT_THAT(second, ::testing::Contains(Delivered{{0xC0, 0}, 0}));
    EXPECT_THAT(second, ::testing::Contains(Delivered{{0xC0, 5}, 0}));
    EXPECT_EQ(second.front(), (Delivered{{0x80, 60, 0}, 0}));
    EXPECT_EQ(cursor.Position(), 50ms);
    EXPECT_FALSE(cursor.Ended());

    // Repeat turned off: the song ends at its end.
    cursor.SetTransport({}, sink);
    sink.Run(cursor, 400);
    EXPECT_TRUE(cursor.Ended());
}

TEST(SongCursorTest, SeekPastTheLoopPlaysOnToTheEnd)
{
    SongCursor cursor(LoopSong());
    cursor.SetLoop(100ms, 311ms);
    RecordingSink sink;
    cursor.Seek(320ms, sink);
    sink.got.clear();
    sink.Run(cursor, 100);
    EXPECT_THAT(sink.got, ::testing::Contains(::testing::Field(&Delivered::message, Bytes{0x92, 70, 90})));
    EXPECT_TRUE(cursor.Ended());
}

// What an audio callback calls must not allocate once the cursor is set up.
TEST(SongCursorTest, HandsOutMessagesWithoutAllocating)
{
    struct CountingSink final : CursorSink {
        void Deliver(std::span<const std::uint8_t> message, std::int64_t) override { bytes += message.size(); }
        std::size_t bytes = 0;
    } sink;
    SongCursor cursor(LoopSong(), {.speed = 1.5, .transpose = 2, .volumePercent = 70, .repeat = true});
    cursor.SetLoop(100ms, 311ms);
    const PreparedSeek seek = cursor.PrepareSeek(150ms);
    const PreparedSeek back = cursor.PrepareSeek(320ms);
    countAllocations = true;
    for (int i = 0; i < 200; ++i) cursor.Advance(256, 48000, sink);
    cursor.Seek(seek, sink);
    cursor.SetTransport({.speed = 0.5, .transpose = -3, .volumePercent = 40}, sink);
    cursor.Pause(sink);
    cursor.Advance(4096, 48000, sink);
    cursor.Resume();
    cursor.Seek(back, sink);
    for (int i = 0; i < 200; ++i) cursor.Advance(256, 44100, sink);
    cursor.Silence(sink);
    countAllocations = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(sink.bytes, 0U);
}

}  // namespace
}  // namespace tamsel
