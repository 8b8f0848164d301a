#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>

#include "jack_support.h"
#include "playback/playback_engine.h"
#include "songview/channel_list.h"
#include "text/unicode.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Four seconds at 960 ticks a second. Channel 1 holds key 60 throughout and
// strikes key 64 every quarter second; channel 2 strikes key 67 likewise.
// Channel 1 pans at 1.5 s, while it will be muted.
CMidi MixSong()
{
    CMidi song(1, 480);
    song.InsertMsg(0, 0, Bytes{0xB0, 0x07, 0x5A});
    song.InsertMsg(0, 0, Bytes{0x90, 60, 100});
    for (std::uint32_t tick = 0; tick < 3840; tick += 240) {
        song.InsertMsg(tick, 0, Bytes{0x90, 64, 100});
        song.InsertMsg(tick, 0, Bytes{0x91, 67, 100});
        song.InsertMsg(tick + 120, 0, Bytes{0x80, 64, 0});
        song.InsertMsg(tick + 120, 0, Bytes{0x81, 67, 0});
    }
    song.InsertMsg(1440, 0, Bytes{0xB0, 0x0A, 0x1E});
    song.InsertMsg(3840, 0, Bytes{0x80, 60, 0});
    song.InsertMsg(3840, 0, Bytes{0xFF, 0x2F, 0x00});
    return song;
}

bool IsNoteOn(const Bytes& m, int channel) { return m.size() == 3 && m[0] == (0x90 | channel) && m[2] > 0; }
bool IsNoteOff(const Bytes& m, int channel, int key)
{
    return m.size() == 3 && m[1] == key && (m[0] == (0x80 | channel) || (m[0] == (0x90 | channel) && m[2] == 0));
}

// Mute and solo as the song view resolves them, on a real MIDI port: a
// silenced channel strikes nothing, its sounding notes end at once, its
// controllers still pass, and it sounds again when let go.
TEST(ChannelMixJackTest, MuteAndSoloSilenceChannelsAtOnceOnAPort)
{
    test::JackServer server;
    ASSERT_TRUE(server.Ready()) << "jackd did not start";
    test::MidiReceiver receiver("tamsel-mix-receiver");
    ASSERT_TRUE(receiver.Ok());
    test::OfflineEngine player;
    PlaybackEngine& engine = player.engine;
    engine.SetUp();
    const int port = test::FindPort(engine, "tamsel-mix-receiver:in");
    ASSERT_GT(port, 0);
    engine.SwitchPort(port);

    songview::ChannelMix mix;
    const auto apply = [&] {
        TransportSettings transport = engine.Transport();
        transport.muted = mix.Silenced();
        engine.SetTransport(transport);
        return jack_get_time() / 1e6;
    };
    const auto waitForSongTime = [&](std::chrono::milliseconds time) {
        return test::WaitFor([&] { return engine.Position() && engine.Position()->time >= time; }, 10s);
    };

    test::TempFolder dir;
    const auto playFile = dir.Path() / "mix_tamsel.tmp";
    const CMidi song = MixSong();
    engine.OnPlay(song, playFile);
    ASSERT_TRUE(waitForSongTime(600ms));
    mix.mute.set(0);
    const double muted = apply();
    ASSERT_TRUE(waitForSongTime(1800ms));
    mix.mute.reset(0);
    const double unmuted = apply();
    ASSERT_TRUE(waitForSongTime(2400ms));
    mix.solo.set(0);  // channel 2 falls silent
    const double soloed = apply();
    ASSERT_TRUE(waitForSongTime(3300ms));
    mix.solo.reset(0);
    const double released = apply();
    ASSERT_TRUE(test::WaitFor([&] { return !engine.IsPlaying(); }, 10s));
    test::WaitFor([] { return false; }, 200ms);
    const auto events = receiver.Events();
    engine.TearDown();

    // A message sent just before a change may reach the port a period later.
    constexpr double kSlack = 0.02;
    const auto between = [&](double from, double to, auto&& match) {
        return std::count_if(events.begin(), events.end(), [&](const test::MidiReceiver::Event& e) {
            return e.seconds >= from && e.seconds < to && match(e.bytes);
        });
    };
    // Muted: channel 1's held note ends, it strikes nothing, its pan still arrives; channel 2 plays on.
    EXPECT_EQ(between(muted - kSlack, muted + 0.1, [](const Bytes& m) { return IsNoteOff(m, 0, 60); }), 1);
    EXPECT_EQ(between(muted + kSlack, unmuted, [](const Bytes& m) { return IsNoteOn(m, 0); }), 0);
    EXPECT_EQ(between(muted, unmuted, [](const Bytes& m) { return m == Bytes{0xB0, 0x0A, 0x1E}; }), 1);
    EXPECT_GE(between(muted, unmuted, [](const Bytes& m) { return IsNoteOn(m, 1); }), 3);
    // Let go: channel 1 strikes again.
    EXPECT_GE(between(unmuted, soloed, [](const Bytes& m) { return IsNoteOn(m, 0); }), 1);
    // Channel 1 soloed: channel 2 falls silent and channel 1 plays.
    EXPECT_EQ(between(soloed + kSlack, released, [](const Bytes& m) { return IsNoteOn(m, 1); }), 0);
    EXPECT_GE(between(soloed, released, [](const Bytes& m) { return IsNoteOn(m, 0); }), 2);
    EXPECT_GE(between(released, released + 2, [](const Bytes& m) { return IsNoteOn(m, 1); }), 1);
}

}  // namespace
}  // namespace tamsel
