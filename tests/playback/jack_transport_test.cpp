#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <map>

#include "jack_support.h"
#include "playback/playback_engine.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Events = std::vector<test::MidiReceiver::Event>;
using namespace std::chrono_literals;

// 480 ticks a quarter at 120 a minute: 96 ticks are 100 ms.
constexpr std::uint32_t k100ms = 96;
// How far JACK's delivery may stray from a message's time: two periods and
// a little for the scheduler, as for playing from the start.
constexpr double kBound = 2.0 * test::JackServer::kPeriod / test::JackServer::kSampleRate + 0.002;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool IsNoteOn(const Bytes& m)
{
    return (m[0] & 0xF0) == 0x90 && m[2] > 0;
}
bool IsNoteOff(const Bytes& m)
{
    return (m[0] & 0xF0) == 0x80 || ((m[0] & 0xF0) == 0x90 && m[2] == 0);
}

// Every note-on has its note-off, on the same channel and key, and none is left on.
void ExpectEveryNoteEnded(const Events& events)
{
    std::map<std::pair<int, int>, int> on;
    for (const auto& e : events) {
        const std::pair<int, int> note{e.bytes[0] & 0x0F, e.bytes.size() > 1 ? e.bytes[1] : 0};
        if (IsNoteOn(e.bytes)) ++on[note];
        if (IsNoteOff(e.bytes) && on[note] > 0) --on[note];
    }
    for (const auto& [note, count] : on) EXPECT_EQ(count, 0) << "channel " << note.first << " key " << note.second << " left on";
}

// A note on channel 1 every 100 ms from the start, each 50 ms long, keys from 40 up.
CMidi Metronome(int notes, std::vector<std::pair<std::uint32_t, Bytes>> setup = {})
{
    CMidi song(1, 480);
    for (const auto& [tick, message] : setup) song.InsertMsg(tick, 0, message);
    for (int i = 0; i < notes; ++i) {
        const auto key = static_cast<std::uint8_t>(40 + i);
        song.InsertMsg(static_cast<std::uint32_t>(i) * k100ms, 0, Bytes{0x90, key, 100});
        song.InsertMsg(static_cast<std::uint32_t>(i) * k100ms + k100ms / 2, 0, Bytes{0x80, key, 0});
    }
    song.InsertMsg(static_cast<std::uint32_t>(notes) * k100ms, 0, Bytes{0xFF, 0x2F, 0x00});
    return song;
}

std::vector<Bytes> BytesOf(const Events& events)
{
    std::vector<Bytes> bytes;
    for (const auto& e : events) bytes.push_back(e.bytes);
    return bytes;
}

class JackTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Ready()) << "jackd did not start";
        ASSERT_TRUE(receiver.Ok());
        engine->SetUp();
        const int port = test::FindPort(*engine, "tamsel-transport-receiver:in");
        ASSERT_GT(port, 0);
        engine->SwitchPort(port);
        playFile = dir.Path() / "song_tamsel.tmp";
    }
    void TearDown() override
    {
        // Set only once the engine was set up.
        if (!playFile.empty()) engine->TearDown();
    }

    // Waits for the song to end and for what was sent last to come through.
    Events PlayOut(std::size_t expected)
    {
        EXPECT_TRUE(test::WaitFor([&] { return !engine->IsPlaying(); }, 20s));
        test::WaitFor([&] { return receiver.Count() >= expected; }, 1s);
        return receiver.Events();
    }

    // The spread of `events` around the times `seconds` they were meant for,
    // once the unknown start is taken out: their median error.
    static double TimingError(const Events& events, const std::vector<double>& seconds)
    {
        std::vector<double> offsets;
        for (std::size_t i = 0; i < events.size(); ++i) offsets.push_back(events[i].seconds - seconds[i]);
        const double offset = Median(offsets);
        std::vector<double> errors;
        for (double o : offsets) errors.push_back(std::abs(o - offset));
        return Median(errors);
    }

    test::JackServer server;
    test::MidiReceiver receiver{"tamsel-transport-receiver"};
    test::TempFolder dir;
    test::OfflineEngine player;
    PlaybackEngine* const engine = &player.engine;
    std::filesystem::path playFile;
};

TEST_F(JackTransportTest, StartingLaterAndSeekingDeliverTheChasedStateThenTheSongOnTime)
{
    const std::vector<std::pair<std::uint32_t, Bytes>> setup{
        {0, {0xB0, 0, 8}}, {0, {0xC0, 5}}, {0, {0xB0, 101, 0}}, {0, {0xB0, 100, 0}}, {0, {0xB0, 6, 12}}, {0, {0xE0, 0, 80}}};
    const CMidi song = Metronome(20, setup);
    engine->OnPlayFrom(song, playFile, 1s);
    // The selection the song left follows the values it set.
    const std::vector<Bytes> chase{{0xB0, 0, 8},  {0xC0, 5},       {0xB0, 101, 0}, {0xB0, 100, 0},
                                   {0xB0, 6, 12}, {0xB0, 101, 0}, {0xB0, 100, 0}, {0xE0, 0, 80}};
    const auto n = static_cast<std::ptrdiff_t>(chase.size());
    const Events events = PlayOut(chase.size() + 20);
    ASSERT_EQ(events.size(), chase.size() + 20);
    EXPECT_EQ(BytesOf(Events(events.begin(), events.begin() + n)), chase);
    // Then the notes from the tenth on, each at its time.
    const Events notes(events.begin() + n, events.end());
    std::vector<double> seconds;
    for (int i = 10; i < 20; ++i) {
        EXPECT_EQ(notes[static_cast<std::size_t>(i - 10) * 2].bytes, (Bytes{0x90, static_cast<std::uint8_t>(40 + i), 100}));
        seconds.push_back(i * 0.1);
        seconds.push_back(i * 0.1 + 0.05);
    }
    EXPECT_LE(TimingError(notes, seconds), kBound);

    // Seeking back while playing: what sounds ends first, then the state there, then the song from there.
    engine->OnPlay(song, playFile);
    ASSERT_TRUE(test::WaitFor([&] { return receiver.Count() >= events.size() + chase.size() + 10; }, 10s));
    engine->Seek(1500ms);
    const Events after = PlayOut(events.size() + chase.size() + 10 + 60);
    std::size_t start = 0;
    for (std::size_t i = events.size(); i < after.size(); ++i)
        if (after[i].bytes == Bytes{0xB0, 0, 8} && i > events.size() + chase.size()) start = i;
    ASSERT_GT(start, 0u) << "no chase after the seek";
    ExpectEveryNoteEnded(Events(after.begin() + static_cast<std::ptrdiff_t>(events.size()), after.begin() + static_cast<std::ptrdiff_t>(start)));
    EXPECT_EQ(BytesOf(Events(after.begin() + static_cast<std::ptrdiff_t>(start), after.begin() + static_cast<std::ptrdiff_t>(start) + n)), chase);
    const Events fromTarget(after.begin() + static_cast<std::ptrdiff_t>(start) + n, after.end());
    ASSERT_EQ(fromTarget.size(), 10u);
    EXPECT_EQ(fromTarget[0].bytes, (Bytes{0x90, 55, 100}));
    seconds.erase(seconds.begin(), seconds.begin() + 10);
    EXPECT_LE(TimingError(fromTarget, seconds), kBound);
}

TEST_F(JackTransportTest, PauseLeavesNoNoteOnAndResumeGoesOnFromThePausedSongTime)
{
    // Long notes, so that the pause cuts one.
    CMidi song(1, 480);
    for (std::uint32_t i = 0; i < 10; ++i) {
        song.InsertMsg(i * k100ms, 0, Bytes{0x90, static_cast<std::uint8_t>(50 + i), 100});
        song.InsertMsg(i * k100ms + 90, 0, Bytes{0x80, static_cast<std::uint8_t>(50 + i), 0});
    }
    song.InsertMsg(10 * k100ms, 0, Bytes{0xFF, 0x2F, 0x00});
    engine->OnPlay(song, playFile);
    ASSERT_TRUE(test::WaitFor([&] { return receiver.Count() >= 7; }, 10s));
    const auto pausedAt = PlaybackClock::now();
    engine->Pause();
    const auto songTime = engine->Position()->time;
    std::this_thread::sleep_for(300ms);
    const std::size_t beforeResume = receiver.Count();
    ExpectEveryNoteEnded(receiver.Events());
    const auto resumedAt = PlaybackClock::now();
    engine->Resume();
    const Events events = PlayOut(beforeResume + 12);

    // Before the pause and after it, each note lies on one timeline once the
    // pause's length is taken out; the cut note is not struck again.
    // A stall of this shared machine may delay a note or two: the medians
    // on either side of the pause must agree.
    const double pause = std::chrono::duration<double>(resumedAt - pausedAt).count();
    std::vector<double> before;
    std::vector<double> after;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!IsNoteOn(events[i].bytes)) continue;
        const double meant = (events[i].bytes[1] - 50) * 0.1 + (i >= beforeResume ? pause : 0);
        (i >= beforeResume ? after : before).push_back(events[i].seconds - meant);
    }
    ASSERT_EQ(before.size() + after.size(), 10u) << ::testing::PrintToString(BytesOf(events));
    ASSERT_FALSE(before.empty() || after.empty());
    EXPECT_LE(std::abs(Median(after) - Median(before)), kBound + 0.001);
    EXPECT_GT(songTime, 0ns);
    ExpectEveryNoteEnded(events);
}

TEST_F(JackTransportTest, DoubleSpeedHalvesEveryInterval)
{
    TransportSettings settings;
    settings.speed = 2;
    engine->SetTransport(settings);
    std::vector<double> seconds;
    for (int i = 0; i < 10; ++i) {
        seconds.push_back(i * 0.05);
        seconds.push_back(i * 0.05 + 0.025);
    }
    // On a busy machine the JACK server, which runs without real-time
    // priority here, can stall for longer than the song's intervals; such a
    // try tells nothing and the song plays again. A fault of the speed shows
    // in every try.
    double error = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::size_t before = receiver.Count();
        engine->OnPlay(Metronome(10), playFile);
        const Events all = PlayOut(before + 20);
        const Events events(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
        ASSERT_EQ(events.size(), 20u);
        error = TimingError(events, seconds);
        if (error <= kBound) break;
        std::printf("try %d: timing error %.1f ms\n", attempt + 1, 1000 * error);
    }
    EXPECT_LE(error, kBound);
}

TEST_F(JackTransportTest, KeyMovesEveryNoteButTheDrumsAndNoteOffsFollowTheirNoteOns)
{
    CMidi song = Metronome(10);
    for (std::uint32_t i = 0; i < 10; ++i) {
        song.InsertMsg(i * k100ms, 0, Bytes{0x99, 36, 100});
        song.InsertMsg(i * k100ms + 20, 0, Bytes{0x89, 36, 0});
    }
    TransportSettings settings;
    settings.transpose = 5;
    engine->SetTransport(settings);
    engine->OnPlay(song, playFile);
    ASSERT_TRUE(test::WaitFor([&] { return receiver.Count() >= 9; }, 10s));
    settings.transpose = -3;
    engine->SetTransport(settings);
    const Events events = PlayOut(40);
    ExpectEveryNoteEnded(events);
    for (const auto& e : events) {
        if (!IsNoteOn(e.bytes)) continue;
        if ((e.bytes[0] & 0x0F) == 9) {
            EXPECT_EQ(e.bytes[1], 36);
        } else {
            EXPECT_TRUE(e.bytes[1] >= 45 && e.bytes[1] <= 54 ? true : e.bytes[1] >= 37 && e.bytes[1] <= 46) << int{e.bytes[1]};
        }
    }
    EXPECT_EQ(events.front().bytes, (Bytes{0x90, 45, 100}));
}

TEST_F(JackTransportTest, MutingAChannelEndsItsNoteAtOnceAndSilencesItsNotes)
{
    CMidi song = Metronome(10);
    song.InsertMsg(0, 0, Bytes{0x92, 70, 100});
    song.InsertMsg(900, 0, Bytes{0x82, 70, 0});
    engine->OnPlay(song, playFile);
    ASSERT_TRUE(test::WaitFor([&] { return receiver.Count() >= 3; }, 10s));
    TransportSettings settings;
    settings.muted.set(0);
    engine->SetTransport(settings);
    const Events events = PlayOut(4);
    ExpectEveryNoteEnded(events);
    int onAfterMute = 0;
    bool muted = false;
    for (const auto& e : events) {
        if (e.bytes == Bytes{0x80, 40, 0} || e.bytes == Bytes{0x80, 41, 0}) muted = true;
        if (muted && IsNoteOn(e.bytes) && (e.bytes[0] & 0x0F) == 0) ++onAfterMute;
    }
    EXPECT_EQ(onAfterMute, 0);
    // The other channel plays on to its own note-off.
    EXPECT_EQ(events.back().bytes, (Bytes{0x82, 70, 0}));
}

TEST_F(JackTransportTest, RepeatEndsTheNoteLeftSoundingAndStartsAgainFromProgramZero)
{
    // 200 ms: a note without its note-off, and a program chosen at 100 ms.
    const CMidi song = test::Song(480, {{0, {0x90, 60, 100}}, {k100ms, {0xC0, 30}}}, 2 * k100ms);
    TransportSettings settings;
    settings.repeat = true;
    engine->SetTransport(settings);
    engine->OnPlay(song, playFile);
    const auto struck = [&] {
        return std::ranges::count_if(receiver.Events(), [](const auto& e) { return e.bytes == Bytes{0x90, 60, 100}; });
    };
    ASSERT_TRUE(test::WaitFor([&] { return struck() >= 2; }, 10s));
    settings.repeat = false;
    engine->SetTransport(settings);
    const std::vector<Bytes> bytes = BytesOf(PlayOut(0));
    const auto first = std::ranges::find(bytes, Bytes{0x90, 60, 100});
    const auto second = std::find(first + 1, bytes.end(), Bytes{0x90, 60, 100});
    ASSERT_NE(second, bytes.end());
    // Between the passes, in this order: the late program, the note's
    // note-off, then program 0 of bank 0.
    const auto program = std::find(first, second, Bytes{0xC0, 30});
    const auto noteOff = std::find(program, second, Bytes{0x80, 60, 0});
    const auto bank = std::find(noteOff, second, Bytes{0xB0, 0, 0});
    const auto programZero = std::find(bank, second, Bytes{0xC0, 0});
    EXPECT_NE(program, second);
    EXPECT_NE(noteOff, second) << "no note-off before the second pass";
    EXPECT_NE(bank, second);
    EXPECT_NE(programZero, second) << "the second pass keeps the late program";
}

}  // namespace
}  // namespace tamsel
