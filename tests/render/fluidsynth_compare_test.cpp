// The same song rendered by tamsel and by FluidSynth's own command line on the
// same SoundFont: the hits fall at the same times and sound as loud.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>

#include "output/fluid_synth_setup.h"
#include "playback/test_support.h"
#include "render/audio_file.h"
#include "render/song_render.h"
#include "songfile/song_file.h"
#include "support/onsets.h"

namespace tamsel {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

std::vector<float> ReadMono(const std::filesystem::path& path, int& sampleRate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    sampleRate = info.samplerate;
    return test::MonoMix(interleaved);
}

// The loudest sample from `from` seconds on for `length` seconds, in dBFS.
double PeakDb(const std::vector<float>& samples, int sampleRate, double from, double length)
{
    float peak = 0;
    const auto a = static_cast<std::size_t>(from * sampleRate);
    const auto b = std::min(samples.size(), a + static_cast<std::size_t>(length * sampleRate));
    for (std::size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(samples[i]));
    return 20 * std::log10(std::max(peak, 1e-9F));
}

TEST(FluidSynthComparisonTest, OnsetsAndLevelsMatchFluidSynthsOwnRender)
{
    test::TempFolder folder;
    // Wood blocks, high and low, at irregular times and velocities, 1 tick a millisecond.
    CMidi song(1, 1000);
    song.InsertMsg(0, 0, Bytes{0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    const std::uint32_t gaps[] = {163, 211, 389, 302, 187, 251, 173, 281, 220, 275, 343, 166};
    std::uint32_t time = 0;
    for (int i = 0; i < 24; ++i) {
        const std::uint8_t key = i % 3 == 2 ? 77 : 76;
        const auto velocity = static_cast<std::uint8_t>(80 + (i * 17) % 47);
        song.InsertMsg(time, 0, Bytes{0x99, key, velocity});
        song.InsertMsg(time + 40, 0, Bytes{0x89, key, 0});
        time += gaps[i % std::size(gaps)];
    }
    song.InsertMsg(time + 500, 0, Bytes{0xFF, 0x2F, 0x00});
    const auto midi = folder / "hits.mid";
    SaveStandardMidiFile(song, midi);

    const auto soundFont = DefaultSoundFont();
    ASSERT_FALSE(soundFont.empty());
    const auto theirs = folder / "fluidsynth.wav";
    test::ChildProcess fluidsynth({"fluidsynth", "-n", "-i", "-q", "-F", theirs.string(), "-r", "44100", "-o",
                                   "audio.file.format=float", soundFont.string(), midi.string()});
    ASSERT_EQ(fluidsynth.Wait(120s), 0) << "fluidsynth -F failed";

    const auto ours = folder / "tamsel.wav";
    {
        AudioFileWriter writer(ours, AudioFormat::Wav24, 44100);
        RenderSong(TimedSong::FromSong(song), {.soundFont = soundFont}, writer);
        writer.Commit();
    }

    int ourRate = 0;
    int theirRate = 0;
    const auto ourSamples = ReadMono(ours, ourRate);
    const auto theirSamples = ReadMono(theirs, theirRate);
    ASSERT_EQ(ourRate, 44100);
    ASSERT_EQ(theirRate, 44100);
    const auto ourOnsets = test::FindOnsets(ourSamples, ourRate);
    const auto theirOnsets = test::FindOnsets(theirSamples, theirRate);
    ASSERT_EQ(ourOnsets.size(), 24U);
    ASSERT_EQ(theirOnsets.size(), ourOnsets.size());
    // FluidSynth's player starts a couple of 64-frame blocks into its file;
    // times are compared from each file's first hit.
    const double lateStart = theirOnsets[0] - ourOnsets[0];
    EXPECT_GE(lateStart, 0);
    EXPECT_LE(lateStart, 0.005);
    std::vector<double> apart;
    for (std::size_t i = 0; i < ourOnsets.size(); ++i) {
        SCOPED_TRACE(i);
        // FluidSynth's player applies a message at the start of the
        // synthesizer's next 64-frame block, tamsel at the nearest one: the
        // two differ by at most one block (1.45 ms), and most by nothing.
        apart.push_back(std::abs((ourOnsets[i] - ourOnsets[0]) - (theirOnsets[i] - theirOnsets[0])));
        EXPECT_LE(apart.back(), 66.0 / 44100);  // a block, and a frame or two of the onset search
        EXPECT_NEAR(PeakDb(ourSamples, ourRate, ourOnsets[i], 0.1), PeakDb(theirSamples, theirRate, theirOnsets[i], 0.1), 1.0);
    }
    EXPECT_LT(test::Percentile(apart, 0.5), 0.001);
    std::printf("FluidSynth's file starts %.2f ms later; onsets apart p50 %.2f ms, max %.2f ms\n", 1000 * lateStart,
                1000 * test::Percentile(apart, 0.5), 1000 * test::Percentile(apart, 1.0));
}

}  // namespace
}  // namespace tamsel
