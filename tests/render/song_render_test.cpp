#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/fluid_synth_setup.h"
#include "playback/test_support.h"
#include "render/song_render.h"
#include "support/onsets.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using test::PeakFrequency;
using test::Rms;

struct MemorySink final : AudioSink {
    void Write(std::span<const float> interleaved) override { samples.insert(samples.end(), interleaved.begin(), interleaved.end()); }
    std::vector<float> samples;
};

std::vector<float> Render(const CMidi& song, RenderSettings settings = {})
{
    MemorySink sink;
    EXPECT_EQ(RenderSong(TimedSong::FromSong(song), settings, sink), RenderOutcome::Finished);
    return test::LeftChannel(sink.samples);
}

// Hi wood block hits on channel 10 at the given ticks (480 a quarter).
CMidi WoodBlocks(std::vector<std::uint32_t> ticks, std::vector<std::pair<std::uint32_t, std::uint32_t>> tempos = {})
{
    CMidi song(1, 480);
    for (const auto& [tick, tempo] : tempos)
        song.InsertMsg(tick, 0, Bytes{0xFF, 0x51, 0x03, static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                                      static_cast<std::uint8_t>(tempo)});
    for (const std::uint32_t tick : ticks) {
        song.InsertMsg(tick, 0, Bytes{0x99, 76, 127});
        song.InsertMsg(tick + 60, 0, Bytes{0x89, 76, 0});
    }
    song.InsertMsg(ticks.back() + 480, 0, Bytes{0xFF, 0x2F, 0x00});
    return song;
}

// A format 2 song: patterns that play one after another, each of wood block
// hits at the given ticks and ended 480 ticks after its last.
CMidi WoodBlockPatterns(const std::vector<std::vector<std::uint32_t>>& patterns)
{
    CMidi song(static_cast<std::uint16_t>(patterns.size()), 480);
    song.m_Header.m_Format = 2;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        const CMidi pattern = WoodBlocks(patterns[p]);
        for (const CMidiObj& event : pattern.Tracks()[0].m_EventList)
            song.AddMsgTail(event.m_Delta, static_cast<int>(p), event.Data());
    }
    return song;
}

// A flute (nearly a sine) on `key`, held for `ticks`.
CMidi Flute(std::uint8_t key, std::uint32_t ticks = 1920)
{
    return test::Song(480, {{0, {0xC0, 73}}, {0, {0x90, key, 100}}, {ticks, {0x80, key, 0}}}, ticks);
}

struct OnsetCase {
    const char* name;
    CMidi song;
    double speed;
    int sampleRate;
    std::vector<double> expected;  // seconds
};

TEST(SongRenderTest, NotesStartWithinAMillisecondOfTheirTime)
{
    // 120 bpm: 960 ticks a second. Times off the synthesizer's 64-frame grid on purpose.
    const OnsetCase cases[] = {
        {"single notes", WoodBlocks({0, 317, 700, 1333, 1920}), 1.0, 44100, {0, 317 / 960.0, 700 / 960.0, 1333 / 960.0, 2.0}},
        {"single notes at 48 kHz", WoodBlocks({0, 317, 700, 1333}), 1.0, 48000, {0, 317 / 960.0, 700 / 960.0, 1333 / 960.0}},
        // 60 bpm from tick 480 on: 480 ticks a second there.
        {"tempo change", WoodBlocks({0, 480, 720, 1201}, {{480, 1'000'000}}), 1.0, 44100, {0, 0.5, 1.0, 0.5 + 721 / 480.0}},
        {"twice as fast", WoodBlocks({0, 317, 700, 1333, 1920}), 2.0, 44100, {0, 317 / 1920.0, 700 / 1920.0, 1333 / 1920.0, 1.0}},
        // The second pattern starts when the first ends, 960 ticks in.
        {"format 2 patterns in turn", WoodBlockPatterns({{0, 317}, {0, 700}}), 1.0, 44100, {0, 317 / 960.0, 797 / 960.0, 1497 / 960.0}},
    };
    for (const OnsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = Render(c.song, {.sampleRate = c.sampleRate, .transport = {.speed = c.speed}});
        const auto onsets = test::AlignToFirst(samples, c.sampleRate, test::FindOnsets(samples, c.sampleRate));
        ASSERT_EQ(onsets.size(), c.expected.size());
        // The first hit, at 0, shows how long the instrument's own attack
        // takes to reach the threshold; nothing is trimmed or added before it.
        const double attack = onsets[0];
        EXPECT_LT(attack, 0.004);
        // FluidSynth starts notes on its 64-frame blocks: the nearest block
        // is within 0.73 ms.
        for (std::size_t i = 1; i < onsets.size(); ++i) EXPECT_NEAR(onsets[i] - attack, c.expected[i], 0.001) << "note " << i;
    }
}

std::span<const float> Steady(const std::vector<float>& samples)
{
    return std::span<const float>(samples).subspan(44100 / 2, 65536);
}

TEST(SongRenderTest, A440RendersAt440Hertz)
{
    // Bins are 0.67 Hz apart; a SoundFont's samples may be tuned a little off
    // (TimGM6mb's flute is 13 cents sharp). A wrong rate or key is far more.
    EXPECT_NEAR(PeakFrequency(Steady(Render(Flute(69))), 44100), 440.0, 4.0);
}

TEST(SongRenderTest, TranspositionSoundsLikeTheNoteItMovesTo)
{
    for (const auto& [key, semitones] : {std::pair{69, 7}, std::pair{81, -12}, std::pair{60, 1}}) {
        SCOPED_TRACE(semitones);
        const double moved = PeakFrequency(Steady(Render(Flute(static_cast<std::uint8_t>(key)), {.transport = {.transpose = semitones}})), 44100);
        EXPECT_EQ(moved, PeakFrequency(Steady(Render(Flute(static_cast<std::uint8_t>(key + semitones)))), 44100));
        EXPECT_NE(moved, PeakFrequency(Steady(Render(Flute(static_cast<std::uint8_t>(key)))), 44100));
    }
}

TEST(SongRenderTest, DrumsStayWhereTheyAreWhenTransposed)
{
    const CMidi song = WoodBlocks({0});
    EXPECT_EQ(Render(song, {.transport = {.transpose = 5}}), Render(song));
}

// Flutes on channel 1 (A4, 440 Hz) and channel 2 (A5, 880 Hz) at once.
CMidi TwoFlutes()
{
    return test::Song(480, {{0, {0xC0, 73}}, {0, {0xC1, 73}}, {0, {0x90, 69, 100}}, {0, {0x91, 81, 100}}, {1920, {0x80, 69, 0}},
                            {1920, {0x81, 81, 0}}},
                      1920);
}

TEST(SongRenderTest, MutedChannelIsNotHeard)
{
    std::bitset<16> first;
    first.set(0);
    const auto muted = Render(TwoFlutes(), {.transport = {.muted = first}});
    EXPECT_NEAR(PeakFrequency(Steady(muted), 44100), 880.0, 8.0);
    // Channel 2 alone sounds as it does without channel 1 in the song.
    const auto alone = Render(test::Song(480, {{0, {0xC1, 73}}, {0, {0x91, 81, 100}}, {1920, {0x81, 81, 0}}}, 1920));
    ASSERT_EQ(muted.size(), alone.size());
    EXPECT_NEAR(Rms(Steady(muted)), Rms(Steady(alone)), 1e-6);
    std::bitset<16> both;
    both.set(0).set(1);
    EXPECT_LT(Rms(Render(TwoFlutes(), {.transport = {.muted = both}})), 1e-6);
}

TEST(SongRenderTest, MasterVolumeScalesTheLevel)
{
    // Half the channel volume is a quarter of the amplitude: FluidSynth's
    // volume curve is the square of the controller's value.
    const double full = Rms(Steady(Render(Flute(69))));
    const double half = Rms(Steady(Render(Flute(69), {.transport = {.volumePercent = 50}})));
    EXPECT_NEAR(half / full, 0.25, 0.03);
    EXPECT_LT(Rms(Render(Flute(69), {.transport = {.volumePercent = 0}})), 1e-4);
}

TEST(SongRenderTest, TailRingsOutPastTheSongAndEndsInSilence)
{
    // The flute's note-off comes with the song's end: its release is the tail.
    const auto samples = Render(Flute(69, 960));
    const std::size_t songEnd = 44100;
    ASSERT_GT(samples.size(), songEnd + 44100 / 20) << "no tail";
    EXPECT_LT(samples.size(), songEnd + 10 * 44100) << "the tail did not stop at silence";
    EXPECT_GT(Rms(std::span<const float>(samples).subspan(songEnd, 441)), 0.01) << "the release was cut";
    const auto last = std::span<const float>(samples).last(441);
    EXPECT_LT(*std::max_element(last.begin(), last.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }), 0.001F);
}

TEST(SongRenderTest, HeldNoteStopsAfterTheLongestTail)
{
    const auto samples = Render(test::Song(480, {{0, {0xC0, 19}}, {0, {0x90, 60, 100}}}, 480));
    EXPECT_EQ(samples.size(), static_cast<std::size_t>(0.5 * 44100) + kLongestTail.count() * 44100);
}

TEST(SongRenderTest, CancelStopsEarly)
{
    std::stop_source stop;
    MemorySink sink;
    int reports = 0;
    const auto outcome = RenderSong(TimedSong::FromSong(Flute(69, 480 * 20)), {}, sink, [&](const RenderProgress& progress) {
        EXPECT_LE(progress.rendered, progress.expected + kLongestTail);
        if (++reports == 3) stop.request_stop();
    }, stop.get_token());
    EXPECT_EQ(outcome, RenderOutcome::Cancelled);
    EXPECT_LT(sink.samples.size(), 2U * 44100);
}

std::span<const float> Frames(const std::vector<float>& samples, std::size_t from, std::size_t count)
{
    return std::span<const float>(samples).subspan(from, count);
}

float LargestDifference(std::span<const float> a, std::span<const float> b)
{
    float largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

// At 48 kHz a one-second pass is a whole number of the synthesizer's
// blocks, so each pass starts on the same block grid as the first.
TEST(SongRenderTest, PassesOfALoopAreCopiesOfOnePassWithNoGapOrDoubledBlock)
{
    constexpr std::size_t kRate = 48000;
    // Hits at 0.25 s and 0.5 s inside the loop (1 s from 1 s on), one before it and one after it.
    const CMidi song = WoodBlocks({0, 1200, 1440, 2500});
    const auto looped = [&](int passes) {
        return Render(song, {.sampleRate = kRate,
                             .loop = RenderLoop{.range = {1s, 2s}, .passes = passes, .fade = 0s, .fromLoopStart = true}});
    };
    const auto one = looped(1);
    const auto four = looped(4);
    ASSERT_EQ(one.size(), kRate);
    ASSERT_EQ(four.size(), 4 * kRate);
    const auto onsets = test::FindOnsets(one, kRate);
    ASSERT_EQ(onsets.size(), 2U);
    for (std::size_t pass = 1; pass < 4; ++pass) {
        SCOPED_TRACE(pass);
        const auto copy = Frames(four, pass * kRate, kRate);
        // The reverb of the pass before still rings faintly into the next and
        // may reach the onset threshold a little sooner; a block (1.3 ms) more or less would show.
        const auto copyOnsets = test::FindOnsets(copy, kRate);
        ASSERT_EQ(copyOnsets.size(), onsets.size());
        for (std::size_t i = 0; i < onsets.size(); ++i) EXPECT_NEAR(copyOnsets[i], onsets[i], 0.0005);
        EXPECT_LT(LargestDifference(copy, one), 0.01F);
    }
}

TEST(SongRenderTest, ASongsLoopPlaysAfterItsIntroAndFadesLinearlyToTheEnd)
{
    // The loop runs from 0.5 s to 1.5 s; the first pass follows the intro.
    const CMidi song = WoodBlocks({0, 600, 960, 1300});
    const LoopRange range{500ms, 1500ms};
    const auto faded = Render(song, {.loop = RenderLoop{.range = range, .passes = 2, .fade = 500ms}});
    const std::size_t fadeStart = 66150 + 44100;
    ASSERT_EQ(faded.size(), fadeStart + 22050);
    // The same render looping on, unfaded: the fade scales it frame by frame.
    const auto plain = Render(song, {.loop = RenderLoop{.range = range, .passes = 3, .fade = 0s}});
    ASSERT_EQ(plain.size(), fadeStart + 44100);
    EXPECT_EQ(Frames(faded, 0, fadeStart).size(), fadeStart);
    EXPECT_EQ(LargestDifference(Frames(faded, 0, fadeStart), Frames(plain, 0, fadeStart)), 0.0F);
    // A hit due right at the end lands on the block before it in the longer render: the last block is left out.
    float largest = 0;
    for (std::size_t frame = fadeStart; frame < faded.size() - 64; ++frame) {
        const float gain = static_cast<float>(fadeStart + 22050 - frame) / 22050.0F;
        largest = std::max(largest, std::abs(faded[frame] - plain[frame] * gain));
    }
    EXPECT_LT(largest, 1e-6F);
    EXPECT_GT(Rms(Frames(faded, fadeStart, 1000)), 0.5 * Rms(Frames(plain, fadeStart, 1000)));
}

TEST(SongRenderTest, SoundFontThatDoesNotLoadIsNamed)
{
    struct Case {
        const char* soundFont;
        SynthSetupError::Kind kind;
    };
    for (const Case& c : {Case{"/nonexistent/none.sf2", SynthSetupError::Kind::SoundFontLoadFailed},
                          Case{"/etc/hostname", SynthSetupError::Kind::SoundFontLoadFailed}}) {
        SCOPED_TRACE(c.soundFont);
        MemorySink sink;
        try {
            RenderSong(TimedSong::FromSong(Flute(69)), {.soundFont = c.soundFont}, sink);
            ADD_FAILURE() << "rendered";
        } catch (const SynthSetupError& error) {
            EXPECT_EQ(error.Which(), c.kind);
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.soundFont));
        }
        EXPECT_THROW(CheckSoundFont(c.soundFont), SynthSetupError);
    }
    EXPECT_NO_THROW(CheckSoundFont({}));
}

}  // namespace
}  // namespace tamsel
