#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "playback/performance.h"
#include "test_support.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using test::Song;
using test::WaitFor;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class RecordingOutput final : public MidiOutput {
public:
    struct Received {
        Bytes message;
        PlaybackClock::time_point due;
        PlaybackClock::time_point arrival;
    };

    bool Activate() override { return true; }
    void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point due) override
    {
        std::lock_guard lock(m_Mutex);
        m_Received.push_back({Bytes(message.begin(), message.end()), due, PlaybackClock::now()});
    }
    std::vector<Received> Received_() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Received;
    }
    std::vector<Bytes> Messages() const
    {
        std::vector<Bytes> messages;
        for (const auto& r : Received_()) messages.push_back(r.message);
        return messages;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<Received> m_Received;
};

std::shared_ptr<const TimedSong> Timed(const CMidi& song)
{
    return std::make_shared<const TimedSong>(TimedSong::FromSong(song));
}

// 480 ticks a quarter at 120 bpm: 96 ticks are 100 ms.
const Bytes kProgram{0xC9, 0};
const Bytes kOn60{0x90, 60, 100};
const Bytes kOn64{0x93, 64, 100};
const Bytes kOff60{0x80, 60, 0};

class PerformanceTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
    Performance performance;
};

TEST_F(PerformanceTest, PlaysEveryMessageInOrderNotBeforeItsTimeAndThenEnds)
{
    const auto song = Timed(Song(480, {{0, kProgram}, {48, kOn60}, {96, kOff60}, {144, kOn64}, {192, {0x83, 64, 0}}}, 240));
    performance.AddPort(output);
    const auto start = PlaybackClock::now();
    performance.Play(song);
    EXPECT_TRUE(performance.IsPlaying(*song));
    ASSERT_TRUE(WaitFor([&] { return !performance.IsPlaying(*song); }, 5s));
    // It plays to the end-of-track event, after the last message.
    EXPECT_GE(PlaybackClock::now() - start, 250ms);
    const auto received = output->Received_();
    ASSERT_EQ(received.size(), song->Size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].message, Bytes(song->Message(i).begin(), song->Message(i).end()));
        EXPECT_GE(received[i].arrival, received[i].due);
        if (i > 0) {
            EXPECT_EQ(received[i].due - received[0].due, song->Time(i));
        }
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
    performance.Play(song);
    ASSERT_TRUE(WaitFor([&] { return output->Messages().size() == 7; }, 5s));
    performance.Stop(*song);
    EXPECT_FALSE(performance.IsPlaying(*song));
    const auto messages = output->Messages();
    EXPECT_THAT(std::vector<Bytes>(messages.begin() + 7, messages.end()),
                ElementsAre(Bytes{0x80, 60, 0}, Bytes{0x83, 64, 0},  //
                            Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}, Bytes{0xB3, 123, 0}, Bytes{0xB3, 120, 0},
                            Bytes{0xB9, 123, 0}, Bytes{0xB9, 120, 0}));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(output->Messages().size(), messages.size());
}

TEST_F(PerformanceTest, RemovedPortIsSilencedAndGetsNothingMore)
{
    const auto song = Timed(Song(480, {{0, kOn60}, {96, {0x90, 61, 100}}}, 192));
    performance.AddPort(output);
    performance.Play(song);
    ASSERT_TRUE(WaitFor([&] { return !output->Messages().empty(); }, 5s));
    performance.RemovePort(*output);
    EXPECT_THAT(output->Messages(), ElementsAre(kOn60, kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}));
    // The song plays on, to no port.
    EXPECT_TRUE(performance.IsPlaying(*song));
    ASSERT_TRUE(WaitFor([&] { return !performance.IsPlaying(*song); }, 5s));
    EXPECT_EQ(output->Messages().size(), 4u);
}

TEST_F(PerformanceTest, PlayReplacesTheSongThatPlaysAndStartsFromTheBeginning)
{
    const auto first = Timed(Song(480, {{0, kOn60}}, 4800));
    const auto second = Timed(Song(480, {{0, kOn64}}, 4800));
    performance.AddPort(output);
    performance.Play(first);
    ASSERT_TRUE(WaitFor([&] { return !output->Messages().empty(); }, 5s));
    performance.Play(second);
    EXPECT_FALSE(performance.IsPlaying(*first));
    EXPECT_TRUE(performance.IsPlaying(*second));
    ASSERT_TRUE(WaitFor([&] { return output->Messages().size() == 5; }, 5s));
    EXPECT_THAT(output->Messages(), ElementsAre(kOn60, kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}, kOn64));
    // Stopping a song that no longer plays touches nothing.
    performance.Stop(*first);
    EXPECT_TRUE(performance.IsPlaying(*second));
}

TEST_F(PerformanceTest, CloseDownSilencesAndLeavesLaterCallsHarmless)
{
    const auto song = Timed(Song(480, {{0, kOn60}}, 4800));
    performance.AddPort(output);
    performance.Play(song);
    ASSERT_TRUE(WaitFor([&] { return !output->Messages().empty(); }, 5s));
    performance.CloseDown();
    EXPECT_THAT(output->Messages(), ElementsAre(kOn60, kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}));
    performance.Play(song);
    performance.Stop(*song);
    performance.CloseDown();
    EXPECT_FALSE(performance.IsPlaying(*song));
    EXPECT_EQ(output->Messages().size(), 4u);
}

// The messages from `from` on.
std::vector<Bytes> After(const std::vector<Bytes>& messages, std::size_t from)
{
    return std::vector<Bytes>(messages.begin() + static_cast<std::ptrdiff_t>(std::min(from, messages.size())), messages.end());
}

TEST_F(PerformanceTest, PauseSilencesAndHoldsThePlaceAndResumeGoesOnWithoutStrikingAgain)
{
    // 60 sounds from 0 to 100 ms, 62 from 200 to 300 ms.
    const auto song = Timed(Song(480, {{0, kOn60}, {96, kOff60}, {192, {0x90, 62, 100}}, {288, {0x80, 62, 0}}}, 288));
    performance.AddPort(output);
    performance.Play(song);
    ASSERT_TRUE(WaitFor([&] { return !output->Messages().empty(); }, 5s));
    performance.Pause(*song);
    ASSERT_TRUE(performance.IsPaused(*song));
    EXPECT_TRUE(performance.IsPlaying(*song));
    EXPECT_THAT(output->Messages(), ElementsAre(kOn60, kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}));
    const auto pausedAt = performance.Position(*song)->time;
    EXPECT_TRUE(performance.Position(*song)->paused);
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(output->Messages().size(), 4u);
    EXPECT_EQ(performance.Position(*song)->time, pausedAt);

    const auto before = PlaybackClock::now();
    performance.Resume(*song);
    const auto after = PlaybackClock::now();
    EXPECT_FALSE(performance.IsPaused(*song));
    ASSERT_TRUE(WaitFor([&] { return !performance.IsPlaying(*song); }, 5s));
    // 60's own note-off finds it silent already and is dropped.
    const auto received = output->Received_();
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[4].message, (Bytes{0x90, 62, 100}));
    EXPECT_EQ(received[5].message, (Bytes{0x80, 62, 0}));
    // The song goes on from the paused song time.
    EXPECT_GE(received[4].due, before + (200ms - pausedAt));
    EXPECT_LE(received[4].due, after + (200ms - pausedAt));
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
    performance.Play(song);
    ASSERT_TRUE(WaitFor([&] { return output->Messages().size() == 3; }, 5s));
    const auto before = PlaybackClock::now();
    performance.Seek(*song, 1s);
    // The event at the target itself may follow at once.
    const auto atSeek = After(output->Messages(), 3);
    EXPECT_THAT(std::vector<Bytes>(atSeek.begin(), atSeek.begin() + std::min<std::ptrdiff_t>(6, std::ssize(atSeek))),
                ElementsAre(kOff60, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}, Bytes{0xC0, 5}, Bytes{0xB0, 7, 90}, Bytes{0xB0, 10, 64}));
    ASSERT_TRUE(WaitFor([&] { return !performance.IsPlaying(*song); }, 5s));
    const auto received = output->Received_();
    std::vector<Bytes> rest;
    for (std::size_t i = 9; i < received.size(); ++i) rest.push_back(received[i].message);
    EXPECT_THAT(rest, ElementsAre(Bytes{0xB0, 10, 20}, Bytes{0x90, 67, 100}, Bytes{0x80, 67, 0}));
    ASSERT_EQ(received.size(), 12u);
    EXPECT_GE(received[10].due - before, 250ms);
    EXPECT_LT(received[10].due - before, 300ms);

    // A finished song plays again from where a seek puts it; paused, it stays paused there.
    performance.Seek(*song, 1400ms);
    EXPECT_TRUE(performance.IsPlaying(*song));
    performance.Pause(*song);
    performance.Seek(*song, 1200ms);
    EXPECT_TRUE(performance.IsPaused(*song));
    EXPECT_EQ(performance.Position(*song)->time, 1200ms);
}

TEST_F(PerformanceTest, PlayingFromATimeSendsTheStateThereFirst)
{
    const auto song = Timed(Song(480, {{0, {0xC0, 5}}, {0, kOn60}, {96, kOff60}, {192, kOn64}}, 288));
    performance.AddPort(output);
    performance.Play(song, 150ms);
    ASSERT_TRUE(WaitFor([&] { return !performance.IsPlaying(*song); }, 5s));
    EXPECT_THAT(output->Messages(), ElementsAre(Bytes{0xC0, 5}, kOn64));
}

TEST_F(PerformanceTest, SpeedScalesEveryIntervalAndChangesWithoutAJump)
{
    const auto song = Timed(Song(480, {{0, kOn60}, {96, kOff60}, {192, kOn60}, {288, kOff60}, {384, kOn60}, {480, kOff60}}, 480));
    TransportSettings settings;
    settings.speed = 2;
    performance.SetTransport(settings);
    performance.AddPort(output);
    performance.Play(song);
    ASSERT_TRUE(WaitFor([&] { return !performance.IsPlaying(*song); }, 5s));
    const auto received = output->Received_();
    ASSERT_EQ(received.size(), 6u);
    for (std::size_t i = 1; i < received.size(); ++i) EXPECT_EQ(received[i].due - received[i - 1].due, 50ms);

    // Halfway at half speed, the place goes on from where it was.
    settings.speed = 0.5;
    performance.Play(song);
    std::this_thread::sleep_for(100ms);
    const auto beforeChange = performance.Position(*song)->time;
    settings.speed = 4;
    performance.SetTransport(settings);
    const auto afterChange = performance.Position(*song)->time;
    EXPECT_GE(afterChange, beforeChange);
    EXPECT_LT(afterChange - beforeChange, 20ms);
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
    performance.SetTransport(settings);
    performance.AddPort(output);
    performance.Play(song);
    ASSERT_TRUE(WaitFor([&] { return output->Messages().size() >= 3; }, 5s));
    // The key changes while 60 sounds as 63.
    settings.transpose = -2;
    performance.SetTransport(settings);
    ASSERT_TRUE(WaitFor([&] { return !performance.IsPlaying(*song); }, 5s));
    // 126 + 3 leaves the keyboard: neither it nor its note-off is sent.
    EXPECT_THAT(output->Messages(), ElementsAre(Bytes{0x90, 63, 100}, drumOn, Bytes{0xA0, 63, 30}, Bytes{0x80, 63, 0}, drumOff,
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
    performance.Play(song);
    ASSERT_TRUE(WaitFor([&] { return output->Messages().size() == 2; }, 5s));
    TransportSettings settings;
    settings.muted.set(1);
    performance.SetTransport(settings);
    EXPECT_THAT(After(output->Messages(), 2), ElementsAre(off62));
    // Unmuted between the second strike (150 ms) and the third (500 ms).
    ASSERT_TRUE(WaitFor([&] { return performance.Position(*song)->time >= 250ms; }, 5s));
    settings.muted.reset();
    performance.SetTransport(settings);
    ASSERT_TRUE(WaitFor([&] { return !performance.IsPlaying(*song); }, 5s));
    EXPECT_THAT(After(output->Messages(), 3), ElementsAre(Bytes{0xB1, 7, 50}, Bytes{0xC1, 3}, on62, off62, kOff60));
}

TEST_F(PerformanceTest, MasterVolumeScalesChannelVolumeTheChasedOneAndResendsWhenItChanges)
{
    const auto song = Timed(Song(480, {{0, {0xB0, 7, 100}}, {0, {0x92, 60, 100}}, {96, {0xB0, 7, 80}}, {4800, {0x82, 60, 0}}}, 4800));
    TransportSettings settings;
    settings.volumePercent = 50;
    performance.SetTransport(settings);
    performance.AddPort(output);
    performance.Play(song);
    ASSERT_TRUE(WaitFor([&] { return output->Messages().size() == 3; }, 5s));
    EXPECT_THAT(output->Messages(), ElementsAre(Bytes{0xB0, 7, 50}, Bytes{0x92, 60, 100}, Bytes{0xB0, 7, 40}));
    // Channel 3 has no volume of its own: it is at its power-on value.
    settings.volumePercent = 25;
    performance.SetTransport(settings);
    EXPECT_THAT(After(output->Messages(), 3), ElementsAre(Bytes{0xB0, 7, 20}, Bytes{0xB2, 7, 25}));
    performance.Seek(*song, 1s);
    EXPECT_THAT(After(output->Messages(), 5), ElementsAre(Bytes{0x82, 60, 0}, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}, Bytes{0xB2, 123, 0},
                                                          Bytes{0xB2, 120, 0}, Bytes{0xB0, 7, 20}));
}

TEST_F(PerformanceTest, RepeatStartsAgainRightAtTheEnd)
{
    const auto song = Timed(Song(480, {{0, kOn60}, {48, kOff60}}, 96));
    TransportSettings settings;
    settings.repeat = true;
    performance.SetTransport(settings);
    performance.AddPort(output);
    performance.Play(song);
    ASSERT_TRUE(WaitFor([&] { return output->Messages().size() >= 6; }, 5s));
    EXPECT_TRUE(performance.IsPlaying(*song));
    settings.repeat = false;
    performance.SetTransport(settings);
    ASSERT_TRUE(WaitFor([&] { return !performance.IsPlaying(*song); }, 5s));
    const auto received = output->Received_();
    for (std::size_t i = 0; i + 2 < received.size(); i += 2) {
        EXPECT_EQ(received[i].message, kOn60);
        EXPECT_EQ(received[i + 2].due - received[i].due, 100ms);
    }
}

}  // namespace
}  // namespace tamsel
