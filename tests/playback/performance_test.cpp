/*
 * Checks Performance, the player that sends a timed song's MIDI messages to its ports, against a
 * manual port clock that each test moves with RunFor or Settle. ClockedPerformance ties the three
 * together: the recording port reads the same clock, so each message it records carries both the
 * time it was due and the time it went out. Tests call AddPort, then Play or PlayNext, move the
 * clock, and compare the recorded bytes and due times with what the song's ticks give at 480 ticks
 * a quarter. DeviceModel replays recorded messages as a General MIDI device would, so the repeat
 * cases can compare channel state at each pass's first note.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "playback/performance.h"
#include "support/manual_port_clock.h"
#include "support/recording_midi_output.h"
#include "test_support.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using test::Song;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds the timed form of a song once and shares it as const, the form Play and PlayNext take;
// the queries take the song by reference.
std::shared_ptr<const TimedSong> Timed(const CMidi& song)
{
    return std::make_shared<const TimedSong>(TimedSong::FromSong(song));
}

// 480 ticks a quarter at 120 bpm: 96 ticks are 100 ms.
const Bytes kProgram{0xC9, 0};
// Note-on for key 60 on channel index 0. kOn64 is on index 3 and kProgram on index 9, so the
// channel controllers of a silence show which channels were touched.
const Bytes kOn60{0x90, 60, 100};
const Bytes kOn64{0x93, 64, 100};
const Bytes kOff60{0x80, 60, 0};

// A performance on a port clock the test moves, playing to a recording port.
struct ClockedPerformance {
    // The lead goes to the recording port; a non-zero lead makes it take messages that far ahead
    // of their due time. The clock lambda captures this, and clock is declared before output and
    // performance, so it exists before either reads it.
    explicit ClockedPerformance(PlaybackClock::duration lead = {})
        : output(std::make_shared<test::RecordingMidiOutput>(lead, [this] { return clock.Now(); }))
    {
    }
    // Only the bytes, in the order the port got them, without due or sent times.
    [[nodiscard]] std::vector<Bytes> Messages() const
    {
        std::vector<Bytes> messages;
        for (const auto& received : output->Sent()) messages.push_back(received.message);
        return messages;
    }
    test::ManualPortClock clock;
    std::shared_ptr<test::RecordingMidiOutput> output;
    // Built last, from the address of clock, which must outlive it.
    Performance performance{&clock};
};

class PerformanceTest : public ::testing::Test, protected ClockedPerformance {
protected:
    // The clock as it stood when the fixture was built, before any test moves it; due times are
    // measured from here. The ClockedPerformance base is built first, so clock is ready.
    const PlaybackClock::time_point start = clock.Now();
    // The messages from `from` on.
    [[nodiscard]] std::vector<Bytes> After(std::size_t from) const
    {
        const auto messages = Messages();
        // A from past the end is clamped to the size, giving an empty list instead of an iterator
        // beyond end.
        return std::vector<Bytes>(messages.begin() + static_cast<std::ptrdiff_t>(std::min(from, messages.size())), messages.end());
    }
    [[nodiscard]] PlaybackClock::time_point DueOf(const Bytes& message, std::size_t occurrence = 0) const
    {
        // occurrence counts down only on matches, so 0 picks the first match and 4 the fifth; if
        // fewer match, the test fails and a default time comes back.
        for (const auto& received : output->Sent())
            if (received.message == message && occurrence-- == 0) return received.due;
        ADD_FAILURE() << "not sent";
        return {};
    }
    [[nodiscard]] std::vector<PlaybackClock::time_point> DuesOf(const Bytes& message) const
    {
        std::vector<PlaybackClock::time_point> dues;
        for (const auto& received : output->Sent())
            if (received.message == message) dues.push_back(received.due);
        return dues;
    }
};

TEST_F(PerformanceTest, PlaysEveryMessageInOrderNotBeforeItsTimeAndThenEnds)
{
    // At 96 ticks to 100 ms the messages fall at 0, 50, 100, 150 and 200 ms, and the end of track
    // at 240 ticks, 250 ms.
    const auto song = Timed(Song(480, {{0, kProgram}, {48, kOn60}, {96, kOff60}, {144, kOn64}, {192, {0x83, 64, 0}}}, 240));
    performance.AddPort(output);
    performance.Play(song, TransportSettings{});
    EXPECT_TRUE(performance.IsPlaying(*song));
    // It plays to the end-of-track event, after the last message.
    clock.RunFor(249ms);
    // At 249 ms the end is 1 ms away; at 251 ms it has passed.
    EXPECT_TRUE(performance.IsPlaying(*song));
    clock.RunFor(2ms);
    EXPECT_FALSE(performance.IsPlaying(*song));
    const auto received = output->Sent();
    ASSERT_EQ(received.size(), song->Size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].message, Bytes(song->Message(i).begin(), song->Message(i).end()));
        // A message may go out late on this clock but never before it is due, and its due time is
        // the song's own time for it, counted from start.
        EXPECT_GE(received[i].sent, received[i].due);
        EXPECT_EQ(received[i].due - start, song->Time(i));
    }
}

TEST_F(PerformanceTest, StopSilencesEveryNoteOnAndEveryUsedChannelAtOnce)
{
    // Note 60 is struck twice and released once; note 64 is held; channel 10
    // (9) only had a program change.
    const auto song = Timed(Song(480, {{0, kProgram}, {0, kOn60}, {0, kOn60}, {0, {0x90, 62, 100}}, {0, {0x90, 62, 0}},
                                       {0, kOn64}, {0, kOff60}, {4800, {0x90, 70, 1}}},
                                 4800));
    performance.AddPort(output);
    performance.Play(song, TransportSettings{});
    clock.RunFor(1ms);
    // All seven tick-0 messages have gone; the one at 4800 ticks (5 s) is still ahead.
    ASSERT_EQ(Messages().size(), 7u);
    performance.Stop(*song);
    EXPECT_FALSE(performance.IsPlaying(*song));
    clock.Settle();
    // Stop owes one note-off for 60 (struck twice, released once) and one for 64 on channel index
    // 3; 62 was already released by its zero-velocity note-on. Then controllers 123 and 120 go to
    // each channel the song used, 0, 3 and 9, including 9, which only had a program change.
    EXPECT_THAT(After(7), ElementsAre(Bytes{0x80, 60, 0}, Bytes{0x83, 64, 0},  //
                                      Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}, Bytes{0xB3, 123, 0}, Bytes{0xB3, 120, 0},
                                      Bytes{0xB9, 123, 0}, Bytes{0xB9, 120, 0}));
    // Every message, the silence included, was due no later than now: the silence is not scheduled
    // ahead.
    for (const auto& received : output->Sent()) EXPECT_LE(received.due, clock.Now());
    clock.RunFor(10s);
    // Seven played plus eight from the stop; the note at 5 s never goes out.
    EXPECT_EQ(Messages().size(), 15u);
}

TEST_F(PerformanceTest, RemovedPortIsSilencedAndGetsNothingMore)
{
    const auto song = Timed(Song(480, {{0, kOn60}, {96, {0x90, 61, 100}}}, 192));
    performance.AddPort(output);
    performance.Play(song, TransportSettings{});
    clock.RunFor(1ms);
    performance.RemovePort(*output);
    // Removing the port sends it at once the note-off it still owed and the two channel
    // controllers for channel 0.
    EXPECT_THAT(Messages(), ElementsAre(kOn60, kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}));
    // The song plays on, to no port.
    EXPECT_TRUE(performance.IsPlaying(*song));
    // The song ends at 192 ticks, 200 ms, whether or not a port listens; note 61 at 100 ms reaches
    // no one.
    clock.RunFor(150ms);
    EXPECT_TRUE(performance.IsPlaying(*song));
    clock.RunFor(50ms);
    EXPECT_FALSE(performance.IsPlaying(*song));
    EXPECT_EQ(Messages().size(), 4u);
}

TEST_F(PerformanceTest, PlayReplacesTheSongThatPlaysAndStartsFromTheBeginning)
{
    const auto first = Timed(Song(480, {{0, kOn60}}, 4800));
    const auto second = Timed(Song(480, {{0, kOn64}}, 4800));
    performance.AddPort(output);
    performance.Play(first, TransportSettings{});
    clock.RunFor(1ms);
    // Playing a song while another plays silences the first (its note-off and channel controllers)
    // before the second's first message.
    performance.Play(second, TransportSettings{});
    EXPECT_FALSE(performance.IsPlaying(*first));
    EXPECT_TRUE(performance.IsPlaying(*second));
    clock.RunFor(1ms);
    EXPECT_THAT(Messages(), ElementsAre(kOn60, kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}, kOn64));
    // Stopping a song that no longer plays touches nothing.
    performance.Stop(*first);
    EXPECT_TRUE(performance.IsPlaying(*second));
    clock.RunFor(1ms);
    EXPECT_TRUE(performance.IsPlaying(*second));
    // The stop of the first song, no longer playing, sent nothing.
    EXPECT_EQ(Messages().size(), 5u);
}

// A song readied to follow starts on the instant the one before ends; a stop
// drops the one readied.
TEST_F(PerformanceTest, ASongReadiedToFollowStartsWhereTheOneBeforeEndsUntilAStop)
{
    const auto first = Timed(Song(480, {{0, kOn60}, {48, kOff60}}, 96));
    const auto second = Timed(Song(480, {{0, kOn64}}, 960));
    const auto third = Timed(Song(480, {{0, kOn60}}, 96));
    performance.AddPort(output);
    performance.Play(first, TransportSettings{});
    performance.PlayNext(*first, second, TransportSettings{});
    // The first song ends at 96 ticks, 100 ms, so the second takes over between 99 and 101 ms.
    clock.RunFor(99ms);
    EXPECT_TRUE(performance.IsPlaying(*first));
    clock.RunFor(2ms);
    EXPECT_TRUE(performance.Holds(*second));
    EXPECT_FALSE(performance.IsPlaying(*first));
    EXPECT_TRUE(performance.IsPlaying(*second));
    EXPECT_EQ(std::ranges::count(Messages(), kOn64), 1);
    // The second's first note falls exactly the first song's length after the first's, with no
    // gap.
    EXPECT_EQ(DueOf(kOn64) - DueOf(kOn60), 100ms);

    performance.PlayNext(*second, third, TransportSettings{});
    // Stopping the second also drops the third readied behind it, so the third's note 60 never
    // plays and kOn60 stays at one.
    performance.Stop(*second);
    clock.RunFor(1200ms);
    EXPECT_FALSE(performance.Holds(*third));
    EXPECT_EQ(std::ranges::count(Messages(), kOn60), 1);
}

TEST_F(PerformanceTest, CloseDownSilencesAndLeavesLaterCallsHarmless)
{
    const auto song = Timed(Song(480, {{0, kOn60}}, 4800));
    performance.AddPort(output);
    performance.Play(song, TransportSettings{});
    clock.RunFor(1ms);
    // CloseDown silences as Stop does; after it, Play, Stop and a second CloseDown send nothing
    // and leave the song not playing.
    performance.CloseDown();
    EXPECT_THAT(Messages(), ElementsAre(kOn60, kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}));
    performance.Play(song, TransportSettings{});
    performance.Stop(*song);
    performance.CloseDown();
    EXPECT_FALSE(performance.IsPlaying(*song));
    EXPECT_EQ(Messages().size(), 4u);
}

TEST_F(PerformanceTest, PauseSilencesAndHoldsThePlaceAndResumeGoesOnWithoutStrikingAgain)
{
    // 60 sounds from 0 to 100 ms, 62 from 200 to 300 ms.
    const auto song = Timed(Song(480, {{0, kOn60}, {96, kOff60}, {192, {0x90, 62, 100}}, {288, {0x80, 62, 0}}}, 288));
    performance.AddPort(output);
    performance.Play(song, TransportSettings{});
    clock.RunFor(50ms);
    // Pausing at 50 ms sends the note-off for 60, which would sound until 100 ms, then the channel
    // controllers.
    performance.Pause(*song);
    clock.Settle();
    ASSERT_TRUE(performance.IsPaused(*song));
    EXPECT_TRUE(performance.IsPlaying(*song));
    EXPECT_THAT(Messages(), ElementsAre(kOn60, kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}));
    const auto pausedAt = performance.Position(*song)->time;
    EXPECT_EQ(pausedAt, 50ms);
    EXPECT_TRUE(performance.Position(*song)->paused);
    // While paused, nothing goes out and the song time stays at 50 ms though 250 ms pass.
    clock.RunFor(250ms);
    EXPECT_EQ(Messages().size(), 4u);
    EXPECT_EQ(performance.Position(*song)->time, pausedAt);

    const auto resumed = clock.Now();
    performance.Resume(*song);
    EXPECT_FALSE(performance.IsPaused(*song));
    clock.RunFor(1s);
    EXPECT_FALSE(performance.IsPlaying(*song));
    // 60's own note-off finds it silent already and is dropped.
    const auto received = output->Sent();
    // Four from the pause plus the two of 62; 60's own note-off would have made seven.
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[4].message, (Bytes{0x90, 62, 100}));
    EXPECT_EQ(received[5].message, (Bytes{0x80, 62, 0}));
    // The song goes on from the paused song time.
    EXPECT_EQ(received[4].due, resumed + (200ms - pausedAt));
}

TEST_F(PerformanceTest, SeekSilencesSendsTheStateThereAndGoesOnFromTheTarget)
{
    // 96 ticks are 100 ms. 64 sounds across the target (1 s) and is not struck
    // again; pan, set only at the target, starts from its power-on value.
    const auto song = Timed(Song(480,
                                 {{0, {0xC0, 5}}, {0, {0xB0, 7, 80}}, {0, kOn60}, {480, {0x90, 64, 100}}, {720, {0xB0, 7, 90}},
                                  {960, {0xB0, 10, 20}}, {1200, {0x90, 67, 100}}, {1440, {0x80, 64, 0}}, {1440, {0x80, 67, 0}}},
                                 1440));
    performance.AddPort(output);
    performance.Play(song, TransportSettings{});
    clock.RunFor(1ms);
    // Program, volume and note 60 at tick 0.
    ASSERT_EQ(Messages().size(), 3u);
    const auto seekedAt = clock.Now();
    performance.Seek(*song, 1s);
    clock.Settle();
    // The event at the target itself follows once the clock moves on.
    EXPECT_THAT(After(3), ElementsAre(kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}, Bytes{0xC0, 5}, Bytes{0xB0, 7, 90}, Bytes{0xB0, 10, 64}));
    clock.RunFor(1s);
    EXPECT_FALSE(performance.IsPlaying(*song));
    // Pan 20 at 1 s, then 67 at 1.25 s and its note-off at 1.5 s; 64's note-off at 1.5 s is
    // dropped, as 64 was silenced and not struck again.
    EXPECT_THAT(After(9), ElementsAre(Bytes{0xB0, 10, 20}, Bytes{0x90, 67, 100}, Bytes{0x80, 67, 0}));
    // 67 lies 250 ms of song past the target, so 250 ms after the seek.
    EXPECT_EQ(DueOf(Bytes{0x90, 67, 100}) - seekedAt, 250ms);

    // A finished song plays again from where a seek puts it; paused, it stays paused there.
    performance.Seek(*song, 1400ms);
    EXPECT_TRUE(performance.IsPlaying(*song));
    performance.Pause(*song);
    // A seek while paused moves the place but does not resume.
    performance.Seek(*song, 1200ms);
    EXPECT_TRUE(performance.IsPaused(*song));
    EXPECT_EQ(performance.Position(*song)->time, 1200ms);
    clock.RunFor(1s);
    EXPECT_TRUE(performance.IsPaused(*song));
    EXPECT_EQ(performance.Position(*song)->time, 1200ms);
}

TEST_F(PerformanceTest, PlayingFromATimeSendsTheStateThereFirst)
{
    const auto song = Timed(Song(480, {{0, {0xC0, 5}}, {0, kOn60}, {96, kOff60}, {192, kOn64}}, 288));
    performance.AddPort(output);
    // From 150 ms, note 60 and its note-off at 0 and 100 ms are skipped, program 5 is chased
    // first, and 64 at 200 ms is due 50 ms after start.
    performance.Play(song, TransportSettings{}, 150ms);
    clock.RunFor(1s);
    EXPECT_FALSE(performance.IsPlaying(*song));
    EXPECT_THAT(Messages(), ElementsAre(Bytes{0xC0, 5}, kOn64));
    EXPECT_EQ(DueOf(kOn64) - start, 50ms);
}

TEST_F(PerformanceTest, SpeedScalesEveryIntervalAndChangesWithoutAJump)
{
    const auto song = Timed(Song(480, {{0, kOn60}, {96, kOff60}, {192, kOn60}, {288, kOff60}, {384, kOn60}, {480, kOff60}}, 480));
    TransportSettings settings;
    settings.speed = 2;
    performance.AddPort(output);
    performance.Play(song, settings);
    clock.RunFor(1s);
    EXPECT_FALSE(performance.IsPlaying(*song));
    const auto received = output->Sent();
    ASSERT_EQ(received.size(), 6u);
    // At speed 2 each 100 ms interval of song takes 50 ms of clock.
    for (std::size_t i = 1; i < received.size(); ++i) EXPECT_EQ(received[i].due - received[i - 1].due, 50ms);

    // A fifth of the way in, at twice the speed, the place goes on from where it was at four times.
    performance.Play(song, settings);
    clock.RunFor(50ms);
    const auto beforeChange = performance.Position(*song)->time;
    // 50 ms of clock at speed 2 is 100 ms of song.
    EXPECT_EQ(beforeChange, 100ms);
    settings.speed = 4;
    performance.SetTransport(settings);
    clock.Settle();
    // Changing speed does not move the place.
    EXPECT_EQ(performance.Position(*song)->time, beforeChange);
    clock.RunFor(25ms);
    // 25 ms at speed 4 adds 100 ms of song, reaching 200 ms.
    EXPECT_EQ(performance.Position(*song)->time, 200ms);
    clock.RunFor(1ms);
    // On60 occurrences 0 to 2 and off60 0 to 2 belong to the first run; in the second, off60 index
    // 3 is at song 100 ms and on60 index 4 at 200 ms, 100 ms of song that speed 4 plays in 25 ms.
    EXPECT_EQ(DueOf(kOn60, 4) - DueOf(kOff60, 3), 25ms);
}

TEST_F(PerformanceTest, KeyMovesNotesButNotDrumsAndEachNoteEndsWhereItWasStruck)
{
    const Bytes drumOn{0x99, 36, 100}, drumOff{0x89, 36, 0};
    const auto song = Timed(Song(480,
                                 {{0, kOn60}, {0, drumOn}, {0, {0x90, 126, 100}}, {96, {0xA0, 60, 30}}, {192, kOff60}, {192, drumOff},
                                  {192, {0x80, 126, 0}}, {288, kOn60}, {384, kOff60}},
                                 384));
    TransportSettings settings;
    settings.transpose = 3;
    performance.AddPort(output);
    performance.Play(song, settings);
    clock.RunFor(150ms);
    // By 150 ms: 60 raised to 63, the drum on channel index 9 unmoved, the aftertouch at 100 ms
    // raised with it; 126 + 3 = 129 is past 127, so nothing was sent for it.
    ASSERT_EQ(Messages().size(), 3u);
    // The key changes while 60 sounds as 63.
    settings.transpose = -2;
    // 60's note-off at 200 ms goes out as 63, the key it sounded at, not 58; only the notes struck
    // after this, at 300 ms, move by -2.
    performance.SetTransport(settings);
    clock.RunFor(1s);
    EXPECT_FALSE(performance.IsPlaying(*song));
    // 126 + 3 leaves the keyboard: neither it nor its note-off is sent.
    EXPECT_THAT(Messages(), ElementsAre(Bytes{0x90, 63, 100}, drumOn, Bytes{0xA0, 63, 30}, Bytes{0x80, 63, 0}, drumOff,
                                        Bytes{0x90, 58, 100}, Bytes{0x80, 58, 0}));
}

TEST_F(PerformanceTest, MutedChannelEndsItsNotesAtOnceAndKeepsItsControllers)
{
    const Bytes on62{0x91, 62, 100}, off62{0x81, 62, 0};
    const auto song = Timed(Song(480,
                                 {{0, kOn60}, {0, on62}, {96, {0xB1, 7, 50}}, {96, {0xC1, 3}}, {96, off62}, {144, on62},
                                  {192, off62}, {480, on62}, {576, off62}, {576, kOff60}},
                                 576));
    performance.AddPort(output);
    performance.Play(song, TransportSettings{});
    clock.RunFor(1ms);
    ASSERT_EQ(Messages().size(), 2u);
    TransportSettings settings;
    // Bit 1 mutes channel index 1, where 62 sounds.
    settings.muted.set(1);
    performance.SetTransport(settings);
    clock.Settle();
    // Muting ends 62 at once with its own note-off.
    EXPECT_THAT(After(2), ElementsAre(off62));
    // Unmuted between the second strike (150 ms) and the third (500 ms).
    clock.RunFor(250ms);
    settings.muted.reset();
    performance.SetTransport(settings);
    clock.RunFor(1s);
    EXPECT_FALSE(performance.IsPlaying(*song));
    // Volume and program at 100 ms pass while muted; 62's note-off then, its strike at 150 ms and
    // note-off at 200 ms are not sent. After the unmute, the strike at 500 ms and both note-offs
    // at 600 ms are.
    EXPECT_THAT(After(3), ElementsAre(Bytes{0xB1, 7, 50}, Bytes{0xC1, 3}, on62, off62, kOff60));
}

TEST_F(PerformanceTest, MasterVolumeScalesChannelVolumeTheChasedOneAndResendsWhenItChanges)
{
    const auto song = Timed(Song(480, {{0, {0xB0, 7, 100}}, {0, {0x92, 60, 100}}, {96, {0xB0, 7, 80}}, {4800, {0x82, 60, 0}}}, 4800));
    TransportSettings settings;
    settings.volumePercent = 50;
    performance.AddPort(output);
    performance.Play(song, settings);
    // Channel 0's volume 100 goes out as 50; channel index 2 gets its power-on volume, 100, scaled
    // to 50 ahead of its first note; volume 80 at 100 ms goes out as 40.
    clock.RunFor(150ms);
    // Channel 3 has no volume of its own: its power-on value, scaled, goes before its first note.
    EXPECT_THAT(Messages(), ElementsAre(Bytes{0xB0, 7, 50}, Bytes{0xB2, 7, 50}, Bytes{0x92, 60, 100}, Bytes{0xB0, 7, 40}));
    settings.volumePercent = 25;
    performance.SetTransport(settings);
    clock.Settle();
    // At 25 %, channel 0's last volume 80 becomes 20 and channel 2's 100 becomes 25, sent at once
    // rather than with the song.
    EXPECT_THAT(After(4), ElementsAre(Bytes{0xB0, 7, 20}, Bytes{0xB2, 7, 25}));
    performance.Seek(*song, 1s);
    clock.Settle();
    // The seek silences channels 0 and 2, note 60 on channel 2 first, then chases channel 0's
    // volume 80, scaled to 20.
    EXPECT_THAT(After(6), ElementsAre(Bytes{0x82, 60, 0}, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}, Bytes{0xB2, 123, 0},
                                      Bytes{0xB2, 120, 0}, Bytes{0xB0, 7, 20}));
}

TEST_F(PerformanceTest, RepeatStartsAgainRightAtTheEnd)
{
    const auto song = Timed(Song(480, {{0, kOn60}, {48, kOff60}}, 96));
    TransportSettings settings;
    settings.repeat = true;
    performance.AddPort(output);
    performance.Play(song, settings);
    clock.RunFor(250ms);
    // The song lasts 96 ticks, 100 ms, so in 250 ms note 60 is struck at 0, 100 and 200 ms.
    EXPECT_EQ(std::ranges::count(Messages(), kOn60), 3);
    EXPECT_TRUE(performance.IsPlaying(*song));
    settings.repeat = false;
    performance.SetTransport(settings);
    clock.RunFor(1s);
    EXPECT_FALSE(performance.IsPlaying(*song));
    const auto struck = DuesOf(kOn60);
    ASSERT_GE(struck.size(), 3u);
    // Each pass starts exactly 100 ms after the last, with no gap at the turn.
    for (std::size_t i = 0; i + 1 < struck.size(); ++i) EXPECT_EQ(struck[i + 1] - struck[i], 100ms);
}

TEST_F(PerformanceTest, LoopRangeJumpsBackAtItsEndUntilClearedThenPlaysOnToTheEnd)
{
    // Notes at 0, 100, 200 and 300 ms; the loop is 100 to 200 ms.
    const Bytes on62{0x90, 62, 100};
    const Bytes on67{0x90, 67, 100};
    const auto song = Timed(Song(480, {{0, kOn60}, {96, kOn64}, {192, on62}, {288, on67}}, 384));
    performance.AddPort(output);
    performance.Play(song, TransportSettings{});
    performance.SetLoop(*song, LoopRange{100ms, 200ms});
    clock.RunFor(350ms);
    // In 350 ms 64 plays at 100 ms and again after the jumps back at 200 and 300 ms; 62 at 200 ms
    // never plays because the jump comes first.
    EXPECT_EQ(std::ranges::count(Messages(), kOn64), 3);
    EXPECT_EQ(std::ranges::count(Messages(), on62), 0);
    performance.SetLoop(*song, std::nullopt);
    clock.RunFor(1s);
    EXPECT_FALSE(performance.IsPlaying(*song));
    EXPECT_EQ(std::ranges::count(Messages(), on67), 1);
    const auto struck = DuesOf(kOn64);
    // Every strike of 64, loop turns included, is 100 ms after the one before.
    for (std::size_t i = 0; i + 1 < struck.size(); ++i) EXPECT_EQ(struck[i + 1] - struck[i], 100ms);
}

// A port that takes messages ahead of their time gets each one a lead
// early, and a stop, pause or seek cuts off what it has not sounded yet
// before the silence; the position counts from the present, not from what
// went out early.
TEST_F(PerformanceTest, PortThatWantsMessagesEarlyGetsThemOneLeadAheadAndLosesWhatAStopCutsOff)
{
    // A separate performance whose port takes messages 20 ms ahead.
    ClockedPerformance early(20ms);
    const auto song = Timed(Song(480, {{0, kOn60}, {96, kOff60}, {192, kOn64}}, 4800));
    early.performance.AddPort(early.output);
    early.performance.Play(song, TransportSettings{});
    early.clock.RunFor(85ms);
    // The note-off at 100 ms went out at 80 ms.
    EXPECT_THAT(early.Messages(), ElementsAre(kOn60, kOff60));
    // off60, due at 100 ms, was sent 20 ms before it.
    EXPECT_EQ(std::chrono::round<std::chrono::milliseconds>(early.output->Sent()[1].due - early.output->Sent()[1].sent), 20ms);
    // The position follows the clock (85 ms), not the cursor that has handed out messages up to 20
    // ms further on.
    EXPECT_EQ(early.performance.Position(*song)->time, 85ms);
    early.performance.Stop(*song);
    early.clock.Settle();
    // The stop cuts off the note-off still waiting at the port, marked dropped; the silence after
    // it is the two channel controllers alone.
    EXPECT_TRUE(early.output->Sent()[1].dropped);
    EXPECT_THAT(early.Messages(), ElementsAre(kOn60, kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}));
}

// What a General MIDI device makes of the messages it gets, as far as the
// sound of the next note goes, from power-on.
struct DeviceModel {
    // The state of one channel that bears on how its next note sounds, set at construction to
    // power-on values.
    struct Channel {
        Channel()
        {
            // Power-on values of the controllers the model tracks; every other controller starts
            // at 0.
            controllers[7] = 100;
            controllers[10] = 64;
            controllers[11] = 127;
            controllers[91] = 40;
            controllers[8] = 64;
            for (int n = 70; n <= 79; ++n) controllers[n] = 64;
        }
        int program = 0;
        std::pair<int, int> bank{0, 0};  // when the program was chosen
        std::array<int, 128> controllers{};
        int bend = 8192;
        int pressure = 0;
        std::map<std::pair<int, int>, int> rpn{{{0, 0}, 2 << 7}};  // pitch-bend range
        // The parameter number chosen by controllers 101 and 100; {127, 127} selects none.
        std::pair<int, int> selected{127, 127};
        // Defaulted comparison over every field, used to compare a channel at two first notes.
        bool operator==(const Channel&) const = default;
    };

    // The channel comes from the low nibble of the status byte, the kind from the high one.
    void Apply(const Bytes& m)
    {
        const int kind = m[0] & 0xF0;
        Channel& c = channels[m[0] & 0x0F];
        std::map<int, int>& keys = sounding[m[0] & 0x0F];
        // Counts strikes per key; a note-off or zero-velocity note-on lowers the count only above
        // zero, so a spare note-off never drives it negative.
        if (kind == 0x90 && m[2] > 0) ++keys[m[1]];
        if ((kind == 0x80 || (kind == 0x90 && m[2] == 0)) && keys[m[1]] > 0) --keys[m[1]];
        if (kind == 0xC0) {
            c.program = m[1];
            // The bank comes from controllers 0 and 32 as they stand when the program changes; a
            // later bank select alone leaves it as it was.
            c.bank = {c.controllers[0], c.controllers[32]};
        }
        // Bend is 14 bits, the first data byte the low 7: {0xE2, 0, 100} gives 100 << 7 = 12800.
        if (kind == 0xE0) c.bend = m[1] | (m[2] << 7);
        if (kind == 0xD0) c.pressure = m[1];
        if (kind != 0xB0) return;
        // Controller 121 resets only these values; volume, pan, the other controllers and the
        // program keep theirs.
        if (m[1] == 121) {
            for (int n : {1, 64, 65, 66, 67}) c.controllers[n] = 0;
            c.controllers[11] = 127;
            c.bend = 8192;
            c.pressure = 0;
            c.selected = {127, 127};
        } else if (m[1] == 101 || m[1] == 100) {
            (m[1] == 101 ? c.selected.first : c.selected.second) = m[2];
        } else if (m[1] == 6 || m[1] == 38) {
            // Data entry changes the selected parameter unless none is selected. Controller 6
            // replaces the upper 7 bits, 38 the lower: from the default 256, controller 6 with 12
            // gives 12 << 7 | 0 = 1536.
            if (c.selected != std::pair{127, 127}) {
                int& value = c.rpn[c.selected];
                value = m[1] == 6 ? (m[2] << 7) | (value & 0x7F) : (value & ~0x7F) | m[2];
            }
        } else if (m[1] < 120) {
            // Other controllers below 120 are stored; 120 and above, other than 121, change
            // nothing here.
            c.controllers[m[1]] = m[2];
        }
    }
    // The strike counts left over all channels and keys; 0 means nothing still sounds.
    [[nodiscard]] int Sounding() const
    {
        int count = 0;
        for (const auto& keys : sounding)
            for (const auto& [key, n] : keys) count += n;
        return count;
    }

    std::array<Channel, 16> channels{};
    std::array<std::map<int, int>, 16> sounding{};
};

// One song for the repeat test, named for printing; the test appends an end of track at 192 ticks.
struct RepeatCase {
    const char* name;
    std::vector<std::pair<std::uint32_t, Bytes>> events;  // the first note-on is struck once a pass
};

// Lets the test runner print a case by its name.
void PrintTo(const RepeatCase& c, std::ostream* os)
{
    *os << c.name;
}

class RepeatTest : public ::testing::TestWithParam<RepeatCase> {};

// The second pass starts as the first did: what the first left behind (a
// note without its note-off, a late program, bend or controller) is gone
// before its first note.
TEST_P(RepeatTest, SecondPassStartsFromTheFirstPassesStartWithNothingLeftSounding)
{
    // Builds the song straight from the case's events on track 0, ending at 192 ticks, 200 ms.
    CMidi midi(1, 480);
    for (const auto& [tick, message] : GetParam().events) midi.InsertMsg(tick, 0, message);
    midi.InsertMsg(192, 0, Bytes{0xFF, 0x2F, 0x00});
    const auto song = Timed(midi);
    Bytes firstNote;
    // The first note-on in song order; each of its strikes marks the start of a pass.
    for (std::size_t i = 0; i < song->Size() && firstNote.empty(); ++i) {
        const auto m = song->Message(i);
        if ((m[0] & 0xF0) == 0x90) firstNote.assign(m.begin(), m.end());
    }
    ClockedPerformance played;
    auto& [clock, output, performance] = played;
    TransportSettings settings;
    settings.repeat = true;
    performance.AddPort(output);
    performance.Play(song, settings);
    // 250 ms covers the first pass and the start of the second.
    clock.RunFor(250ms);
    ASSERT_GE(std::ranges::count(played.Messages(), firstNote), 2);
    settings.repeat = false;
    performance.SetTransport(settings);

    DeviceModel device;
    std::vector<DeviceModel> atFirstNote;
    // Replays what the port got through the model, keeping a copy of the device just before each
    // strike of the first note; the second copy shows what the second pass starts from.
    for (const Bytes& message : played.Messages()) {
        if (message == firstNote) {
            atFirstNote.push_back(device);
            if (atFirstNote.size() == 2) break;
        }
        device.Apply(message);
    }
    ASSERT_EQ(atFirstNote.size(), 2u);
    EXPECT_EQ(atFirstNote[1].Sounding(), 0);
    for (std::size_t channel = 0; channel < 16; ++channel)
        EXPECT_TRUE(atFirstNote[1].channels[channel] == atFirstNote[0].channels[channel]) << "channel " << channel;
}

// NoteWithoutNoteOff leaves 60 sounding; the late cases change program and bank, bend,
// controllers, pedal, pressure or the bend range after the first note; the last checks that the
// song's own tick-0 set-up, not the power-on state, is what the second pass finds.
INSTANTIATE_TEST_SUITE_P(
    Songs, RepeatTest,
    ::testing::Values(
        RepeatCase{"NoteWithoutNoteOff", {{0, {0x90, 60, 100}}, {10, {0x91, 64, 100}}, {50, {0x81, 64, 0}}}},
        RepeatCase{"LateProgramChange", {{0, {0x90, 60, 100}}, {48, {0x80, 60, 0}}, {96, {0xB0, 0, 8}}, {96, {0xC0, 30}}}},
        RepeatCase{"BendControllersAndPedalLeftSet",
                   {{0, {0x92, 60, 100}}, {48, {0x82, 60, 0}}, {96, {0xE2, 0, 100}}, {96, {0xB2, 7, 30}},
                    {96, {0xB2, 74, 10}}, {96, {0xB2, 64, 127}}, {96, {0xD2, 50}}}},
        RepeatCase{"PitchBendRangeChangedLate",
                   {{0, {0x90, 60, 100}}, {48, {0x80, 60, 0}}, {96, {0xB0, 101, 0}}, {96, {0xB0, 100, 0}},
                    {96, {0xB0, 6, 12}}}},
        RepeatCase{"SongsOwnSetUpBeforeItsFirstNoteHolds",
                   {{0, {0xB3, 0, 1}}, {0, {0xC3, 10}}, {0, {0xB3, 7, 90}}, {0, {0xB3, 101, 0}}, {0, {0xB3, 100, 0}},
                    {0, {0xB3, 6, 7}}, {0, {0xE3, 0, 80}}, {0, {0x93, 60, 100}}, {48, {0x83, 60, 0}},
                    {96, {0xC3, 40}}, {96, {0xB3, 7, 20}}, {96, {0xB3, 6, 1}}, {96, {0xE3, 0, 10}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The song's end once counted from when the cursor, running ahead of the
// clock by the port's lead, handed out the last message: the silence that
// followed then dropped the song's last note-off, still waiting at a port
// that schedules ahead, and came before its time. Alone and within a list.
struct SongEndCase {
    const char* name;
    std::uint32_t endAfterLastOff;  // ticks from the last note-off to the end of track
    std::chrono::milliseconds lead;
};

void PrintTo(const SongEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class SongEndTest : public ::testing::TestWithParam<SongEndCase> {};

TEST_P(SongEndTest, SilenceAtTheSongsEndDroppedItsLastNoteOff)
{
    const SongEndCase& param = GetParam();
    // Note key for 100 ms, then note 70 from 100 to 200 ms, and the end of track endAfterLastOff
    // ticks after 70's note-off.
    const auto songOf = [&](std::uint8_t key) {
        const Bytes on{0x90, key, 100};
        const Bytes off{0x80, key, 0};
        return Timed(Song(480, {{0, on}, {96, off}, {96, Bytes{0x90, 70, 90}}, {192, Bytes{0x80, 70, 0}}}, 192 + param.endAfterLastOff));
    };
    const std::vector<std::shared_ptr<const TimedSong>> songs{songOf(60), songOf(62)};
    // Every message of both songs in order; a song alone should deliver its first four.
    std::vector<Bytes> expected;
    for (const auto& song : songs)
        for (std::size_t i = 0; i < song->Size(); ++i) expected.emplace_back(song->Message(i).begin(), song->Message(i).end());

    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "a list" : "a song alone");
        ClockedPerformance played(param.lead);
        auto& [clock, output, performance] = played;
        performance.AddPort(output);
        performance.Play(songs[0], TransportSettings{});
        if (list) performance.PlayNext(*songs[0], songs[1], TransportSettings{});
        const auto& last = list ? songs[1] : songs[0];
        // A player lets go of the port the moment the song has ended.
        for (int i = 0; i < 1000 && (!performance.Holds(*last) || performance.IsPlaying(*last)); ++i) clock.RunFor(1ms);
        ASSERT_FALSE(performance.IsPlaying(*last));
        EXPECT_EQ(performance.Holds(*songs[1]), list);
        // CloseDown silences, so what it sends is checked for order as well.
        performance.CloseDown();

        const auto delivered = output->Delivered();
        std::vector<Bytes> notes;
        for (const auto& received : delivered)
            if ((received.message[0] & 0xE0) == 0x80) notes.push_back(received.message);
        // With no note-off lost, the delivered notes are the songs' own, in order: all eight for
        // the list, four alone.
        EXPECT_EQ(notes, std::vector<Bytes>(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(list ? expected.size() : 4)));
        // Whatever the player adds comes after the song's own messages, never before their time.
        for (std::size_t i = 1; i < delivered.size(); ++i)
            EXPECT_GE(delivered[i].due, delivered[i - 1].due) << "message " << i << " of " << delivered.size();
    }
}

// With the end on the last note-off both with no lead and with 20 ms, and with the end 1 or 3
// ticks after it under a 20 ms lead.
INSTANTIATE_TEST_SUITE_P(Ports, SongEndTest,
                         ::testing::Values(SongEndCase{"EndOnTheLastNoteOffAtOnce", 0, 0ms},
                                           SongEndCase{"EndOnTheLastNoteOffAhead", 0, 20ms},
                                           SongEndCase{"EndATickAfterAhead", 1, 20ms},
                                           SongEndCase{"EndThreeTicksAfterAhead", 3, 20ms}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamsel
