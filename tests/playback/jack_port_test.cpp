#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>

#include "jack_support.h"
#include "support/onsets.h"
#include "playback/playback_engine.h"
#include "text/unicode.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST(JackPortTest, EveryMessageArrivesInOrderAtTheSongsTimes)
{
    test::JackServer server;
    ASSERT_TRUE(server.Ready()) << "jackd did not start";
    test::MidiReceiver receiver("tamsel-receiver");
    ASSERT_TRUE(receiver.Ok());

    // Two tracks; the tempo changes sit in the second one, off the beat.
    // 480 ticks a quarter: 500000 µs a quarter, then 250000 from tick 900,
    // then 1000000 from tick 1400.
    CMidi song(2, 480);
    const Bytes reset{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    song.InsertMsg(0, 0, reset);
    std::vector<std::pair<std::uint32_t, Bytes>> notes;
    for (std::uint8_t i = 0; i < 4; ++i) {
        notes.push_back({240u * i, {0x90, static_cast<std::uint8_t>(60 + i), 100}});
        notes.push_back({240u * i + 120, {0x80, static_cast<std::uint8_t>(60 + i), 0}});
    }
    for (auto [tick, key] : {std::pair{960u, 70}, {1200u, 71}}) {
        notes.push_back({tick, {0x91, static_cast<std::uint8_t>(key), 90}});
        notes.push_back({tick + 120, {0x81, static_cast<std::uint8_t>(key), 0}});
    }
    notes.push_back({1440, {0x92, 72, 80}});
    notes.push_back({1560, {0x82, 72, 0}});
    for (const auto& [tick, message] : notes) song.InsertMsg(tick, 0, message);
    song.InsertMsg(1680, 0, Bytes{0xFF, 0x2F, 0x00});
    for (auto [tick, tempo] : {std::pair{0u, 500000u}, {900u, 250000u}, {1400u, 1000000u}})
        song.InsertMsg(tick, 1, Bytes{0xFF, 0x51, 0x03, static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                                      static_cast<std::uint8_t>(tempo)});
    song.InsertMsg(1680, 1, Bytes{0xFF, 0x2F, 0x00});
    const std::vector<double> expectedSeconds{0,     0,       0.125,   0.25,    0.375,  0.5,     0.625, 0.75,
                                              0.875, 0.96875, 1.03125, 1.09375, 1.15625, 1.28125, 1.53125};
    std::vector<Bytes> expectedBytes{{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}};
    for (const auto& [tick, message] : notes) expectedBytes.push_back(message);

    test::OfflineEngine player;
    PlaybackEngine& engine = player.engine;
    engine.SetUp();
    const int port = test::FindPort(engine, "tamsel-receiver:in");
    ASSERT_GT(port, 0) << "the receiver's port is not listed: " << ::testing::PrintToString(engine.PortDescriptions());
    engine.SwitchPort(port);
    EXPECT_THAT(player.messages.received, ::testing::IsEmpty());

    test::TempFolder dir;
    const auto playFile = dir.Path() / "song_tamsel.tmp";
    engine.OnPlay(song, playFile);
    ASSERT_TRUE(test::WaitFor([&] { return !engine.IsPlaying(); }, 10s));
    // What was sent last needs a period or two to come through.
    test::WaitFor([&] { return receiver.Count() >= expectedBytes.size(); }, 1s);
    const auto events = receiver.Events();
    engine.TearDown();

    std::vector<Bytes> received;
    for (const auto& event : events) received.push_back(event.bytes);
    ASSERT_EQ(received, expectedBytes);

    // The song's start on JACK's clock is unknown: take the median offset.
    std::vector<double> offsets;
    for (std::size_t i = 0; i < events.size(); ++i)
        offsets.push_back(events[i].seconds - events[0].seconds - expectedSeconds[i]);
    const double offset = Median(offsets);
    std::vector<double> errors;
    for (double o : offsets) errors.push_back(std::abs(o - offset));
    const double bound = 2.0 * test::JackServer::kPeriod / test::JackServer::kSampleRate + 0.002;
    EXPECT_LE(Median(errors), bound);
    // A rare stall of this shared machine may delay an event or two.
    const auto late = std::count_if(errors.begin(), errors.end(), [](double e) { return e > 0.025; });
    EXPECT_LE(late, 2) << "events more than 25 ms off their time";
}

// A song's last note-off never reached a JACK port: the song counted as
// ended once that note-off was handed to the port, ahead of its time, and
// the silence that followed dropped it and came before its time. Each song
// ends on its last note-off's tick, alone and within a list, as the CLI plays them.
TEST(JackPortTest, SilenceAtTheSongsEndDroppedItsLastNoteOff)
{
    test::JackServer server;
    ASSERT_TRUE(server.Ready()) << "jackd did not start";
    test::MidiReceiver receiver("tamsel-receiver");
    ASSERT_TRUE(receiver.Ok());
    test::OfflineEngine player;
    PlaybackEngine& engine = player.engine;
    engine.SetUpWith(std::nullopt);
    engine.SwitchPort(test::FindPort(engine, "tamsel-receiver:in"));
    ASSERT_TRUE(engine.PortActive());

    const auto songOf = [](std::uint8_t key) {
        return test::Song(480, {{0, {0x90, key, 100}}, {96, {0x80, key, 0}}, {96, {0x91, 70, 90}}, {144, {0x81, 70, 0}}}, 144);
    };
    std::vector<CMidi> songs;
    for (const std::uint8_t key : {60, 62, 64}) songs.push_back(songOf(key));
    std::vector<Bytes> expected;
    for (const std::uint8_t key : {60, 60, 62, 64})
        for (const Bytes& message : {Bytes{0x90, key, 100}, Bytes{0x80, key, 0}, Bytes{0x91, 70, 90}, Bytes{0x81, 70, 0}}) expected.push_back(message);
    test::TempFolder dir;
    // A song alone, then a list of three that follow each other without a gap.
    engine.OnPlay(songs[0], dir.Path() / "alone_tamsel.tmp");
    ASSERT_TRUE(test::WaitFor([&] { return !engine.IsPlaying(); }, 10s));
    engine.OnStop();
    engine.OnPlay(songs[0], dir.Path() / "first_tamsel.tmp");
    for (std::size_t i = 1; i < songs.size(); ++i) {
        engine.OnPlayNext(songs[i], dir.Path() / ("next" + std::to_string(i) + "_tamsel.tmp"));
        ASSERT_TRUE(engine.NextReadied());
        ASSERT_TRUE(test::WaitFor([&] { return !engine.IsPlaying(); }, 10s));
        ASSERT_TRUE(engine.FollowNext()) << "song " << i + 1;
    }
    ASSERT_TRUE(test::WaitFor([&] { return !engine.IsPlaying(); }, 10s));
    engine.TearDown();
    // Every note, and after each song two resets on each of its channels.
    test::WaitFor([&] { return receiver.Count() >= expected.size() + 4 * 4; }, 2s);
    const auto events = receiver.Events();

    std::vector<Bytes> notes;
    for (const auto& event : events)
        if ((event.bytes[0] & 0xE0) == 0x80) notes.push_back(event.bytes);
    EXPECT_EQ(notes, expected);
    // Each reset comes after the notes of the song it ends.
    for (std::size_t i = 1; i < events.size(); ++i) {
        if ((events[i].bytes[0] & 0xF0) != 0xB0) continue;
        EXPECT_NE(events[i - 1].bytes[0] & 0xF0, 0x90) << "a reset came between a note-on and its note-off at event " << i;
        EXPECT_GE(static_cast<std::int32_t>(events[i].frame - events[i - 1].frame), 0) << "event " << i;
    }
}

// JACK ports got every message at the start of the cycle after it was sent,
// off its time by up to a period. Now each lands at its own frame, a constant
// period late: measured in frames at the receiver, 200 notes at irregular
// times keep their distances from the first to within a frame, at short and
// long periods alike. At 480 ticks a quarter and 500000 µs a quarter, a tick
// is exactly 50 frames at 48 kHz.
class JackFrameTest : public ::testing::TestWithParam<int> {};

TEST_P(JackFrameTest, EachMessageArrivesAtTheFrameOfItsTimeNotAtACyclesStart)
{
    const int period = GetParam();
    CMidi song(1, 480);
    std::vector<std::uint32_t> ticks;
    std::uint32_t seed = 12345, tick = 0;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 1103515245 + 12345;
        tick += 2 + (seed >> 16) % 15;  // 100 to 800 frames apart
        ticks.push_back(tick);
        const auto key = static_cast<std::uint8_t>(40 + i % 40);
        song.InsertMsg(tick, 0, Bytes{0x90, key, 100});
        song.InsertMsg(tick + 1, 0, Bytes{0x80, key, 0});
    }
    song.InsertMsg(tick + 2, 0, Bytes{0xFF, 0x2F, 0x00});
    constexpr std::int64_t kFramesPerTick = 50;

    // A server that falls behind (an xrun) loses frames against the clock, and
    // notes across that moment lose their distance in frames whatever sends
    // them; such a try tells nothing, and the next one starts afresh. So does
    // one in which a busy machine woke the sending thread too late for a
    // note's cycle: a fault of the placing shows in every try. The server
    // runs in real time where the system grants it, to keep up better on
    // this shared machine.
    const auto worstOf = [](const std::vector<std::int64_t>& offBy) {
        std::int64_t worst = 0;
        for (std::int64_t e : offBy) worst = std::max(worst, std::abs(e));
        return worst;
    };
    std::optional<std::vector<std::int64_t>> errors;
    int tries = 0;
    for (; tries < 6 && !(errors && worstOf(*errors) <= 1); ++tries) {
        test::JackServer server(period, true);
        ASSERT_TRUE(server.Ready()) << "jackd did not start";
        test::MidiReceiver receiver("tamsel-receiver");
        ASSERT_TRUE(receiver.Ok());
        test::OfflineEngine player;
        PlaybackEngine& engine = player.engine;
        engine.SetUpWith(std::nullopt);
        engine.SwitchPort(test::FindPort(engine, "tamsel-receiver:in"));
        ASSERT_TRUE(engine.PortActive());
        test::TempFolder dir;
        const auto playFile = dir.Path() / "song_tamsel.tmp";
        const int xrunsBefore = receiver.Xruns();
        engine.OnPlay(song, playFile);
        ASSERT_TRUE(test::WaitFor([&] { return !engine.IsPlaying(); }, 20s));
        test::WaitFor([&] { return receiver.Count() >= 2 * ticks.size(); }, 2s);
        const auto events = receiver.Events();
        const int xruns = receiver.Xruns() - xrunsBefore;
        engine.TearDown();

        std::vector<jack_nframes_t> frames;
        for (const auto& event : events)
            if (event.bytes.size() == 3 && event.bytes[0] == 0x90) frames.push_back(event.frame);
        // A client that missed a cycle leaves its port buffer as it was, and
        // the receiver reads the same notes again.
        if (xruns > 0 && frames.size() != ticks.size()) {
            std::printf("period %4d, try %d, %d xruns: %zu notes came through for %zu\n", period, tries + 1, xruns,
                        frames.size(), ticks.size());
            continue;
        }
        ASSERT_EQ(frames.size(), ticks.size());
        std::vector<std::int64_t> offBy;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto distance = static_cast<std::int32_t>(frames[i] - frames[0]);
            offBy.push_back(distance - static_cast<std::int64_t>(ticks[i] - ticks[0]) * kFramesPerTick);
        }
        // The figures of every try, for comparing builds.
        std::vector<std::int64_t> sizes;
        for (std::int64_t e : offBy) sizes.push_back(std::abs(e));
        std::sort(sizes.begin(), sizes.end());
        constexpr double kMsPerFrame = 1000.0 / test::JackServer::kSampleRate;
        std::printf("period %4d, try %d, %d xruns: p95 %.3f ms, max %.3f ms off\n", period, tries + 1, xruns,
                    static_cast<double>(sizes[sizes.size() * 95 / 100]) * kMsPerFrame, static_cast<double>(sizes.back()) * kMsPerFrame);
        // An xrun can push notes off their frames but never onto them, so a
        // try that came through exact counts, xruns or not.
        const bool counts = xruns == 0 || worstOf(offBy) <= 1;
        if (counts && (!errors || worstOf(offBy) < worstOf(*errors))) errors = std::move(offBy);
    }
    if (!errors) GTEST_SKIP() << "the JACK server fell behind in each of " << tries << " tries";
    const auto worst = std::max_element(errors->begin(), errors->end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); });
    EXPECT_LE(std::abs(*worst), 1) << "frames off: " << ::testing::PrintToString(*errors);
}

INSTANTIATE_TEST_SUITE_P(Periods, JackFrameTest, ::testing::Values(64, 256, 1024),
                         [](const auto& info) { return "Period" + std::to_string(info.param); });

// A system-exclusive message of `length` bytes from F0 to F7, as the model
// keeps it (with the file's length field).
Bytes SysEx(std::size_t length, std::uint8_t seed)
{
    Bytes message{0xF0};
    std::uint32_t field = static_cast<std::uint32_t>(length - 1);
    Bytes vlq{static_cast<std::uint8_t>(field & 0x7F)};
    while ((field >>= 7) != 0) vlq.insert(vlq.begin(), static_cast<std::uint8_t>(0x80 | (field & 0x7F)));
    message.insert(message.end(), vlq.begin(), vlq.end());
    for (std::size_t i = 0; i + 2 < length; ++i) message.push_back(static_cast<std::uint8_t>((i * 7 + seed) % 128));
    message.push_back(0xF7);
    return message;
}

// What a port receives of that message: its length and the sum of its bytes.
std::pair<std::size_t, std::uint32_t> Received(const Bytes& stored)
{
    std::size_t position = 1;
    while (stored[position] & 0x80) ++position;
    const std::uint32_t sum = std::accumulate(stored.begin() + static_cast<std::ptrdiff_t>(position) + 1, stored.end(), std::uint32_t{0xF0});
    return {stored.size() - position, sum};
}

TEST(JackPortTest, LongSystemExclusiveArrivesWholeOrIsLeftOutWithOneWarning)
{
    test::JackServer server;
    ASSERT_TRUE(server.Ready()) << "jackd did not start";
    test::MidiReceiver receiver("tamsel-receiver");
    ASSERT_TRUE(receiver.Ok());

    // Three of 12,000 bytes at once are more than one JACK cycle passes; one
    // of 20,000 is more than RtMidi's JACK buffer held; one of a megabyte is
    // more than any JACK port buffer holds.
    CMidi song(1, 480);
    std::vector<Bytes> carried;
    for (std::uint8_t i = 0; i < 3; ++i) carried.push_back(SysEx(12'000, i));
    carried.push_back(SysEx(20'000, 3));
    for (std::size_t i = 0; i < 3; ++i) song.InsertMsg(0, 0, carried[i]);
    song.InsertMsg(10, 0, carried[3]);
    song.InsertMsg(20, 0, SysEx(1'000'000, 4));
    song.InsertMsg(30, 0, Bytes{0x90, 60, 100});
    song.InsertMsg(40, 0, Bytes{0x80, 60, 0});

    test::OfflineEngine player;
    PlaybackEngine& engine = player.engine;
    const auto& messages = player.messages;
    engine.SetUpWith(std::nullopt);
    engine.SwitchPort(test::FindPort(engine, "tamsel-receiver:in"));
    ASSERT_TRUE(engine.PortActive());
    ASSERT_THAT(messages.received, ::testing::IsEmpty());

    test::TempFolder dir;
    const auto playFile = dir.Path() / "song_tamsel.tmp";
    engine.OnPlay(song, playFile);
    ASSERT_TRUE(test::WaitFor([&] { return !engine.IsPlaying(); }, 10s));
    test::WaitFor([&] { return receiver.Count() >= 6; }, 1s);
    const auto events = receiver.Events();
    engine.TearDown();

    EXPECT_THAT(messages.received, ::testing::ElementsAre(EngineMessage::MessageTooLong));
    std::vector<std::pair<std::size_t, std::uint32_t>> expected;
    for (const Bytes& message : carried) expected.push_back(Received(message));
    expected.push_back({3, 0x90 + 60 + 100});
    expected.push_back({3, 0x80 + 60});
    std::vector<std::pair<std::size_t, std::uint32_t>> received;
    for (const auto& event : events) received.push_back({event.length, event.sum});
    ASSERT_GE(received.size(), expected.size());
    received.resize(expected.size());  // the silencing at the end follows
    EXPECT_EQ(received, expected);
}

// How long each of the reads a window's timer makes of the position takes,
// read as fast as can be for `span`, in seconds.
std::vector<double> TimePositionReads(const PlaybackEngine& engine, std::chrono::milliseconds span)
{
    std::vector<double> durations;
    const auto end = std::chrono::steady_clock::now() + span;
    for (auto now = std::chrono::steady_clock::now(); now < end;) {
        const auto position = engine.Position();
        const auto after = std::chrono::steady_clock::now();
        EXPECT_TRUE(position);
        durations.push_back(std::chrono::duration<double>(after - now).count());
        now = after;
    }
    return durations;
}

// The window's reads of the position waited on the lock under which a JACK
// port waited for room for long messages. Now they never wait: while a 1 MB
// system-exclusive message and more 30 KB ones than JACK takes at a long
// period go out, reads take no longer than while a song of plain notes
// plays, measured in the same run. What the port could not take is reported.
TEST(JackPortTest, PositionReadsDoNotWaitWhileLongSystemExclusiveGoesOut)
{
    test::JackServer server(1024);
    ASSERT_TRUE(server.Ready()) << "jackd did not start";
    test::MidiReceiver receiver("tamsel-receiver");
    ASSERT_TRUE(receiver.Ok());
    test::OfflineEngine player;
    PlaybackEngine& engine = player.engine;
    engine.SetUpWith(std::nullopt);
    engine.SwitchPort(test::FindPort(engine, "tamsel-receiver:in"));
    ASSERT_TRUE(engine.PortActive());

    const auto song = [](bool longMessages) {
        CMidi made(1, 1000);  // a tick a millisecond
        made.InsertMsg(0, 0, Bytes{0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
        if (longMessages) made.InsertMsg(0, 0, SysEx(std::size_t{1} << 20, 1));
        for (std::uint32_t tick = 5; tick < 3000; tick += 5) {
            made.InsertMsg(tick, 0, Bytes{0x90, 60, 100});
            made.InsertMsg(tick + 5, 0, Bytes{0x80, 60, 0});
            if (longMessages) made.InsertMsg(tick, 0, SysEx(30000, static_cast<std::uint8_t>(tick % 100)));
        }
        made.InsertMsg(3000, 0, Bytes{0xFF, 0x2F, 0x00});
        return made;
    };
    test::TempFolder dir;
    const auto playFile = dir.Path() / "song_tamsel.tmp";
    engine.OnPlay(song(false), playFile);
    const auto control = TimePositionReads(engine, 1500ms);
    engine.OnStop();
    EXPECT_THAT(player.messages.received, ::testing::IsEmpty());
    engine.OnPlay(song(true), playFile);
    const auto loaded = TimePositionReads(engine, 1500ms);
    engine.OnStop();
    engine.TearDown();
    // The megabyte does not fit the port at all; of the rest, what the full
    // queue could not take was left out, and that is said once the play is over.
    EXPECT_THAT(player.messages.received, ::testing::ElementsAre(EngineMessage::MessageTooLong, EngineMessage::MessagesLost));

    const double controlP999 = test::Percentile(control, 0.999);
    const double loadedP999 = test::Percentile(loaded, 0.999);
    const auto overOneMs = [](const std::vector<double>& reads) { return std::count_if(reads.begin(), reads.end(), [](double d) { return d > 0.001; }); };
    std::printf("position reads: p99.9 %.1f µs, max %.1f µs, %td of %zu over 1 ms with notes; "
                "p99.9 %.1f µs, max %.1f µs, %td of %zu over 1 ms with long messages\n",
                1e6 * controlP999, 1e6 * test::Percentile(control, 1.0), overOneMs(control), control.size(), 1e6 * loadedP999,
                1e6 * test::Percentile(loaded, 1.0), overOneMs(loaded), loaded.size());
    EXPECT_LT(loadedP999, std::max(0.001, 3 * controlP999));
}

}  // namespace
}  // namespace tamsel
