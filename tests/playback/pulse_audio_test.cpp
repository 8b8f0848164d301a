#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "playback/playback_engine.h"
#include "playback/system_synthesizer.h"
#include "output/ring_out.h"
#include "render/song_render.h"
#include "model/smf_codec.h"
#include "support/cut_soundfont.h"
#include "support/onsets.h"
#include "pulse_server.h"
#include "test_support.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::PeakFrequency;
using test::PulseServer;
using test::Rms;

constexpr int kRate = 48000;
constexpr double kSilence = 1e-4;

std::vector<float> ReadSamples(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::span<const float> Slice(const std::vector<float>& samples, double from, double to)
{
    const auto frame = [&](double seconds) { return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0.0, seconds) * kRate), 0, samples.size()); };
    const std::size_t a = frame(from);
    return std::span<const float>(samples).subspan(a, std::max(a, frame(to)) - a);
}

// The song rendered offline, interleaved stereo. The reverb's modulation runs
// on from the synthesizer's creation, so that it never sounds the same twice:
// it is left out here and in the live synthesizer compared with it.
std::vector<float> Rendered(const CMidi& song, int rate)
{
    struct Sink final : AudioSink {
        void Write(std::span<const float> interleaved) override { all.insert(all.end(), interleaved.begin(), interleaved.end()); }
        std::vector<float> all;
    } sink;
    RenderSong(TimedSong::FromSong(song), {.sampleRate = rate, .reverb = false}, sink);
    return std::move(sink.all);
}

// Where parec writes: in memory where the system has it. parec holds only
// its latency's worth of sound; a write that stalls longer (a disk busy
// writing back) makes it drop sound, which shifts every hit after the gap.
std::filesystem::path RecordingFile(const PulseServer& server)
{
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error))
        return std::filesystem::path("/dev/shm") / ("tamsel-" + server.Dir().filename().string() + ".raw");
    return server.Dir() / "recording.raw";
}

// parec recording the null sink's monitor, and a playback engine set up on
// the built-in synthesizer, which sounds through `server`.
class RecordedPlayback {
public:
    explicit RecordedPlayback(const PulseServer& server, int rate = kRate, int channels = 1, bool reverb = true)
        : m_Recording(RecordingFile(server)),
          m_Recorder({"parec", "--server=" + server.Server(), "--device=tamsel_test.monitor", "--latency-msec=100",
                      "--format=float32le", "--rate=" + std::to_string(rate), "--channels=" + std::to_string(channels),
                      "--raw"},
                     {}, m_Recording)
    {
        EXPECT_TRUE(test::WaitFor(
            [&] { return std::filesystem::exists(m_Recording) && std::filesystem::file_size(m_Recording) > 0; }, 10s))
            << "parec records nothing";
        setenv("PULSE_SERVER", server.Server().c_str(), 1);
        BuiltInSynthOptions options;
        options.audioDrivers = {"pulseaudio"};
        options.reverb = reverb;
        m_Synthesizer = MakeSystemSynthesizer(options);
        m_Engine.emplace(*m_Synthesizer, m_Messages);
        m_Engine->SetUp();
        EXPECT_THAT(m_Messages.received, ::testing::IsEmpty());
    }

    ~RecordedPlayback()
    {
        std::error_code error;
        std::filesystem::remove(m_Recording, error);
    }
    RecordedPlayback(const RecordedPlayback&) = delete;
    RecordedPlayback& operator=(const RecordedPlayback&) = delete;

    [[nodiscard]] const std::filesystem::path& Recording() const noexcept { return m_Recording; }
    [[nodiscard]] ChildProcess& Recorder() noexcept { return m_Recorder; }
    [[nodiscard]] PlaybackEngine& Engine() noexcept { return *m_Engine; }

private:
    std::filesystem::path m_Recording;
    ChildProcess m_Recorder;
    test::CollectingMessages m_Messages;
    decltype(MakeSystemSynthesizer()) m_Synthesizer;
    std::optional<PlaybackEngine> m_Engine;  // goes before the synthesizer it uses
};

TEST(PulseAudioTest, BuiltInSynthesizerSoundsThroughTheSoundServer)
{
    PulseServer server;
    ASSERT_TRUE(server.Ready()) << "pulseaudio did not start";
    RecordedPlayback playback(server);
    const auto& recording = playback.Recording();
    ChildProcess& recorder = playback.Recorder();
    PlaybackEngine& engine = playback.Engine();

    // A flute on note 69 from 0.5 s on; stopped at 1.5 s.
    CMidi song(1, 480);
    song.InsertMsg(0, 0, Bytes{0xC0, 73});
    song.InsertMsg(480, 0, Bytes{0x90, 69, 110});
    song.InsertMsg(480 + 4 * 960, 0, Bytes{0x80, 69, 0});
    song.InsertMsg(480 + 4 * 960, 0, Bytes{0xFF, 0x2F, 0x00});
    const auto playFile = server.Dir() / "song_tamsel.tmp";
    std::this_thread::sleep_for(300ms);
    const auto played = PlaybackClock::now();
    engine.OnPlay(song, playFile);
    std::this_thread::sleep_until(played + 1500ms);
    const auto stopped = PlaybackClock::now();
    engine.OnStop();
    std::this_thread::sleep_for(1200ms);
    recorder.Stop(SIGINT);
    engine.TearDown();
    unsetenv("PULSE_SERVER");

    const std::vector<float> samples = ReadSamples(recording);
    // The server adds its own latency; the sound is found where it starts.
    std::size_t onset = 0;
    constexpr std::size_t kWindow = kRate / 100;
    while (onset + kWindow <= samples.size() && Rms(std::span<const float>(samples).subspan(onset, kWindow)) < 0.005) onset += kWindow;
    ASSERT_LT(onset + kWindow, samples.size()) << "nothing sounded";
    const double start = static_cast<double>(onset) / kRate;
    const double noteLength = std::chrono::duration<double>(stopped - played).count() - 0.5;

    ASSERT_GT(start, 0.45) << "the recording starts too late to show the silence before the note";
    EXPECT_LT(Rms(Slice(samples, start - 0.45, start - 0.02)), kSilence) << "no silence before the first note";
    const auto note = Slice(samples, start + 0.1, start + noteLength - 0.1);
    EXPECT_NEAR(PeakFrequency(note, kRate), 440.0, 6.0);
    EXPECT_LT(Rms(Slice(samples, start + noteLength + 0.15, start + noteLength + 0.35)), Rms(note) / 5);
    EXPECT_LT(Rms(Slice(samples, start + noteLength + 0.7, start + noteLength + 0.9)), kSilence);
    EXPECT_GE(samples.size(), static_cast<std::size_t>((start + noteLength + 0.9) * kRate)) << "recording too short";
    EXPECT_FALSE(std::filesystem::exists(playFile));
}

// Irregularly timed wood-block hits, one tick a millisecond, ending with the
// last hit's note-off.
CMidi IrregularHits(std::vector<std::uint32_t>& times)
{
    CMidi song(1, 1000);
    song.InsertMsg(0, 0, Bytes{0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    const std::uint32_t gaps[] = {163, 211, 389, 302, 187, 251, 173, 281, 220, 275, 343, 166};
    std::uint32_t time = 200;
    for (int i = 0; i < 30; ++i) {
        times.push_back(time);
        song.InsertMsg(time, 0, Bytes{0x99, 76, 120});
        song.InsertMsg(time + 40, 0, Bytes{0x89, 76, 0});
        time += gaps[i % std::size(gaps)];
    }
    song.InsertMsg(times.back() + 40, 0, Bytes{0xFF, 0x2F, 0x00});
    return song;
}

// How long the sound after `from` (seconds) stays above -50 dBFS.
double RingTime(std::span<const float> samples, double sampleRate, double from)
{
    std::size_t last = static_cast<std::size_t>(from * sampleRate);
    for (std::size_t i = last; i < samples.size(); ++i)
        if (std::abs(samples[i]) > 0.003F) last = i;
    return static_cast<double>(last) / sampleRate - from;
}

struct HitsPlayed {
    std::vector<double> deviations;  // from due, relative to the first hit
    double lastRing = 0;             // seconds
};

// Plays `song` to its natural end through a fresh sound server and finds its
// hits in the recording.
std::optional<HitsPlayed> PlayHits(const CMidi& song, const std::vector<std::uint32_t>& due)
{
    PulseServer server;
    EXPECT_TRUE(server.Ready()) << "pulseaudio did not start";
    if (!server.Ready()) return std::nullopt;
    RecordedPlayback playback(server, kRate, 1, false);
    const auto& recording = playback.Recording();
    ChildProcess& recorder = playback.Recorder();
    PlaybackEngine& engine = playback.Engine();
    const auto playFile = server.Dir() / "song_tamsel.tmp";
    std::this_thread::sleep_for(300ms);
    engine.OnPlay(song, playFile);
    // The song lasts while its last hit rings.
    EXPECT_TRUE(test::WaitFor([&] { return !engine.IsPlaying(); }, 30s));
    engine.OnStop();
    engine.TearDown();
    std::this_thread::sleep_for(300ms);
    recorder.Stop(SIGINT);
    unsetenv("PULSE_SERVER");

    const std::vector<float> samples = ReadSamples(recording);
    const auto onsets = test::FindOnsets(samples, kRate);
    if (onsets.size() != due.size()) {
        // A starved server drops a stretch of sound, and with it a hit.
        std::printf("%zu hits heard of %zu\n", onsets.size(), due.size());
        return std::nullopt;
    }
    HitsPlayed played;
    for (std::size_t i = 1; i < onsets.size(); ++i)
        played.deviations.push_back(std::abs((onsets[i] - onsets[0]) - (due[i] - due[0]) / 1000.0));
    played.lastRing = RingTime(samples, kRate, onsets.back());
    return played;
}

TEST(PulseAudioTest, HitsKeepTheirTimingAndTheLastOneRingsOut)
{
    std::vector<std::uint32_t> due;
    const CMidi song = IrregularHits(due);

    // At the rate the built-in synthesizer plays at; the server resamples it.
    constexpr int kSynthRate = 44100;
    // Without the reverb, whose tail, and with it the ring's length, differs from run to run.
    const auto renderedMono = test::MonoMix(Rendered(song, kSynthRate));
    const auto renderedOnsets = test::FindOnsets(renderedMono, kSynthRate);
    ASSERT_EQ(renderedOnsets.size(), due.size());
    const double renderedRing = RingTime(renderedMono, kSynthRate, renderedOnsets.back());
    // Even the small default SoundFont's wood block rings for tens of milliseconds.
    ASSERT_GT(renderedRing, 0.02);

    // A starved sound server pauses the stream for a while, which no player
    // can make up for; on a busy machine (or a busy host of this virtual
    // one) a few runs may be needed.
    std::optional<HitsPlayed> best;
    const auto good = [&](const HitsPlayed& played) {
        return test::Percentile(played.deviations, 0.95) < 0.002 && std::abs(played.lastRing - renderedRing) < 0.02;
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto played = PlayHits(song, due);
        if (!played) continue;
        const double p95 = test::Percentile(played->deviations, 0.95);
        std::printf("attempt %d: deviations p50 %.2f ms, p95 %.2f ms, max %.2f ms; last hit rings %.0f ms (rendered %.0f ms)\n",
                    attempt + 1, 1000 * test::Percentile(played->deviations, 0.5), 1000 * p95,
                    1000 * test::Percentile(played->deviations, 1.0), 1000 * played->lastRing, 1000 * renderedRing);
        // A stall of the server can cut the last hit's release short or stretch it, like its timing.
        if (!best || good(*played) || (!good(*best) && p95 < test::Percentile(best->deviations, 0.95))) best = std::move(played);
        if (good(*best)) break;
    }
    ASSERT_TRUE(best) << "no run heard every hit";
    EXPECT_LT(test::Percentile(best->deviations, 0.95), 0.002);
    EXPECT_NEAR(best->lastRing, renderedRing, 0.02);
}

// An opening chord of 33 messages at once (program, volume and a note on
// eleven channels), then notes at irregular times.
CMidi ChordThenNotes()
{
    CMidi song(1, 1000);
    song.InsertMsg(0, 0, Bytes{0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    for (std::uint8_t channel = 0; channel < 11; ++channel) {
        const auto note = static_cast<std::uint8_t>(48 + 3 * channel);
        song.InsertMsg(0, 0, Bytes{static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(channel * 7)});
        song.InsertMsg(0, 0, Bytes{static_cast<std::uint8_t>(0xB0 | channel), 7, 90});
        song.InsertMsg(0, 0, Bytes{static_cast<std::uint8_t>(0x90 | channel), note, 100});
        song.InsertMsg(400 + 13 * channel, 0, Bytes{static_cast<std::uint8_t>(0x80 | channel), note, 0});
    }
    std::uint32_t time = 700;
    for (const std::uint32_t gap : {97U, 211U, 53U, 389U, 131U, 277U}) {
        song.InsertMsg(time, 0, Bytes{0x90, 72, 110});
        song.InsertMsg(time + 80, 0, Bytes{0x80, 72, 0});
        time += gap;
    }
    song.InsertMsg(time, 0, Bytes{0xFF, 0x2F, 0x00});
    return song;
}

// How much of a rendering a recording of the same song holds unchanged and
// in order. A stall of the server shows as silence it inserted, or as sound
// it dropped when the stream caught up: after either, the recording goes on
// at some later frame of the rendering.
struct Comparison {
    std::size_t framesEqual = 0;
    std::size_t gapFrames = 0;      // silence the server put in
    std::size_t droppedFrames = 0;  // rendered frames the server left out
    std::optional<std::size_t> firstDifference;  // a frame of the recording that is in no place of the rendering
};

Comparison CompareWithGaps(std::span<const float> rendered, std::span<const float> recorded)
{
    const auto silent = [](std::span<const float> samples, std::size_t frame) {
        return samples[2 * frame] == 0 && samples[2 * frame + 1] == 0;
    };
    const auto frameEqual = [&](std::size_t i, std::size_t j) {
        return rendered[2 * i] == recorded[2 * j] && rendered[2 * i + 1] == recorded[2 * j + 1];
    };
    const std::size_t renderedFrames = rendered.size() / 2;
    const std::size_t recordedFrames = recorded.size() / 2;
    // So many frames in a row, not silent, cannot be equal by chance.
    constexpr std::size_t kProof = 256;
    const auto resumesAt = [&](std::size_t i, std::size_t j) -> std::optional<std::size_t> {
        for (std::size_t k = i; k + kProof <= renderedFrames; ++k) {
            std::size_t n = 0;
            while (n < kProof && j + n < recordedFrames && frameEqual(k + n, j + n)) ++n;
            if (n == kProof || (n > 0 && j + n == recordedFrames)) return k;
        }
        return std::nullopt;
    };
    Comparison result;
    std::size_t i = 0;
    std::size_t j = 0;
    while (j < recordedFrames && silent(recorded, j)) ++j;
    while (i < renderedFrames && silent(rendered, i)) ++i;
    while (i < renderedFrames && j < recordedFrames) {
        if (frameEqual(i, j)) {
            ++result.framesEqual;
            ++i;
            ++j;
        } else if (silent(recorded, j)) {
            ++result.gapFrames;
            ++j;
        } else if (const auto resumed = resumesAt(i, j)) {
            result.droppedFrames += *resumed - i;
            i = *resumed;
        } else {
            result.firstDifference = j;
            break;
        }
    }
    return result;
}

// Live output is the render of the same song, sample for sample: messages
// land on the frames where the render puts them, the opening chord in one
// block, and a dropout of the server delays the sound without moving the
// song against itself.
TEST(PulseAudioTest, LiveSoundIsTheRenderSampleForSample)
{
    constexpr int kSynthRate = 44100;
    const CMidi song = ChordThenNotes();
    const std::vector<float> rendered = Rendered(song, kSynthRate);

    // At the synthesizer's own rate and format, the server passes its samples through untouched.
    PulseServer server("rate=44100 channels=2 format=float32le");
    ASSERT_TRUE(server.Ready()) << "pulseaudio did not start";
    RecordedPlayback playback(server, kSynthRate, 2, false);
    PlaybackEngine& engine = playback.Engine();
    std::this_thread::sleep_for(300ms);
    engine.OnPlay(song, server.Dir() / "song_tamsel.tmp");
    EXPECT_TRUE(test::WaitFor([&] { return !engine.IsPlaying(); }, 30s));
    // The song counts as over once it is quiet; the render goes on to its
    // last faint frames, which the synthesizer still plays if left alone.
    std::this_thread::sleep_for(800ms);
    engine.OnStop();
    engine.TearDown();
    std::this_thread::sleep_for(300ms);
    playback.Recorder().Stop(SIGINT);
    unsetenv("PULSE_SERVER");

    const std::vector<float> recorded = ReadSamples(playback.Recording());
    const Comparison comparison = CompareWithGaps(rendered, recorded);
    std::printf("%zu frames equal; dropouts: %zu frames of silence put in, %zu frames left out\n",
                comparison.framesEqual, comparison.gapFrames, comparison.droppedFrames);
    EXPECT_FALSE(comparison.firstDifference) << "frame " << *comparison.firstDifference
                                             << " of the recording is nowhere in the render";
    // Most of the song was heard, and all of it where the server kept up.
    EXPECT_GT(comparison.framesEqual, rendered.size() / 2 / 2);
    if (comparison.gapFrames == 0 && comparison.droppedFrames == 0) {
        EXPECT_EQ(comparison.framesEqual + 1, rendered.size() / 2);
    }
}

// Three bell notes at irregular times, on a tempo of a millisecond a tick.
CMidi Bells()
{
    CMidi song(1, 1000);
    song.InsertMsg(0, 0, Bytes{0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    song.InsertMsg(0, 0, Bytes{0xC0, 14});
    std::uint32_t time = 0;
    for (const std::uint8_t note : {79, 74, 84}) {
        song.InsertMsg(time, 0, Bytes{0x90, note, 115});
        song.InsertMsg(time + 150, 0, Bytes{0x80, note, 0});
        time += 173;
    }
    song.InsertMsg(time, 0, Bytes{0xFF, 0x2F, 0x00});
    return song;
}

// A song readied to follow starts on the block where the one before has
// rung out: the list sounds as the first song's render until its sound has
// stayed below hearing for a few milliseconds, then as the next song's render
// from its first frame. Anything that kept the switch waiting (a poll, a
// load, the next audio callback) would leave more of the first render.
TEST(PulseAudioTest, ASongReadiedToFollowStartsWhereTheOneBeforeRangOut)
{
    constexpr int kSynthRate = 44100;
    // Quiet for 256 frames, found a block of 64 at a time.
    constexpr std::size_t kQuietRun = 256;
    constexpr std::size_t kBlock = 64;
    const CMidi first = Bells();
    const CMidi second = ChordThenNotes();
    const std::vector<float> firstRendered = Rendered(first, kSynthRate);
    const std::vector<float> secondRendered = Rendered(second, kSynthRate);
    // Where the first song has rung out: from the block of its end on, the
    // end of the first run of quiet blocks that lasts kQuietRun frames.
    const auto endFrame = std::llround(std::chrono::duration<double>(TimedSong::FromSong(first).Length()).count() * kSynthRate);
    std::size_t switchAt = (static_cast<std::size_t>(endFrame) + kBlock - 1) / kBlock * kBlock;
    for (std::size_t quiet = 0; quiet < kQuietRun && switchAt + kBlock <= firstRendered.size() / 2; switchAt += kBlock) {
        float peak = 0;
        for (std::size_t i = 2 * switchAt; i < 2 * (switchAt + kBlock); ++i) peak = std::max(peak, std::abs(firstRendered[i]));
        quiet = peak < kAudiblePeak ? quiet + kBlock : 0;
    }

    // A dropout of the server makes the frames unfit to compare: tried again.
    for (int attempt = 1;; ++attempt) {
        PulseServer server("rate=44100 channels=2 format=float32le");
        ASSERT_TRUE(server.Ready()) << "pulseaudio did not start";
        RecordedPlayback playback(server, kSynthRate, 2, false);
        PlaybackEngine& engine = playback.Engine();
        std::this_thread::sleep_for(300ms);
        engine.OnPlay(first, server.Dir() / "first_tamsel.tmp");
        engine.OnPlayNext(second, server.Dir() / "second_tamsel.tmp");
        ASSERT_TRUE(engine.NextReadied());
        EXPECT_TRUE(std::filesystem::exists(server.Dir() / "first_tamsel.tmp"));
        EXPECT_TRUE(std::filesystem::exists(server.Dir() / "second_tamsel.tmp"));
        EXPECT_TRUE(test::WaitFor([&] { return engine.FollowNext(); }, 30s));
        // The song before went as a stop takes it, its playback file with it.
        EXPECT_FALSE(std::filesystem::exists(server.Dir() / "first_tamsel.tmp"));
        EXPECT_TRUE(test::WaitFor([&] { return !engine.IsPlaying(); }, 30s));
        std::this_thread::sleep_for(300ms);
        engine.OnStop();
        EXPECT_FALSE(std::filesystem::exists(server.Dir() / "second_tamsel.tmp"));
        engine.TearDown();
        std::this_thread::sleep_for(300ms);
        playback.Recorder().Stop(SIGINT);
        unsetenv("PULSE_SERVER");

        const std::vector<float> recorded = ReadSamples(playback.Recording());
        const std::size_t frames = recorded.size() / 2;
        const auto equal = [&](const std::vector<float>& rendered, std::size_t i, std::size_t j) {
            return rendered[2 * i] == recorded[2 * j] && rendered[2 * i + 1] == recorded[2 * j + 1];
        };
        // Both begin with the same silence, of some length: they are set side by side at their first sound.
        std::size_t lead = 0;
        while (lead < firstRendered.size() / 2 && firstRendered[2 * lead] == 0 && firstRendered[2 * lead + 1] == 0) ++lead;
        std::size_t heard = 0;
        while (heard < frames && recorded[2 * heard] == 0 && recorded[2 * heard + 1] == 0) ++heard;
        if (heard < lead) heard = lead;
        const std::size_t start = heard - lead;  // the recording's frame of the render's first
        // How far the recording is the first song's render.
        std::size_t cut = lead;
        while (cut < firstRendered.size() / 2 && start + cut < frames && equal(firstRendered, cut, start + cut)) ++cut;
        // A frame or a run of silence can be alike in both songs: the second may begin a little before the cut.
        std::size_t earliest = cut - std::min(cut - lead, kBlock);
        while (earliest > lead && recorded[2 * (start + earliest - 1)] == 0 && recorded[2 * (start + earliest - 1) + 1] == 0) --earliest;
        // FluidSynth lets released notes ring on through a reset, so the first song's last
        // faint sound goes on under the second: the second is its render give or take that.
        const auto near = [&](std::size_t i, std::size_t j) {
            return std::abs(secondRendered[2 * i] - recorded[2 * j]) < 2 * kAudiblePeak &&
                   std::abs(secondRendered[2 * i + 1] - recorded[2 * j + 1]) < 2 * kAudiblePeak;
        };
        std::optional<std::size_t> secondAt;
        const std::size_t secondFrames = secondRendered.size() / 2;
        for (std::size_t at = earliest; at <= cut && !secondAt; ++at) {
            std::size_t n = 0;
            while (n < secondFrames && start + at + n < frames && near(n, start + at + n)) ++n;
            if (n == secondFrames || start + at + n == frames) secondAt = at;
        }
        if (!secondAt && attempt < 3) {
            std::printf("attempt %d: the server broke up the sound; trying again\n", attempt);
            continue;
        }
        ASSERT_TRUE(secondAt) << "the second song is not its render from its first frame, right after the first";
        // Neither cut short while heard, nor kept waiting.
        EXPECT_LE(std::max(*secondAt, switchAt) - std::min(*secondAt, switchAt), 2U) << *secondAt << " against " << switchAt;
        EXPECT_GE(cut + kBlock, switchAt);
        return;
    }
}

// tamsel-cli plays a list on the built-in synthesizer: a song with a silent
// SoundFont beside it is not heard, the songs after it are, on the chosen
// SoundFont, also when the one beside a song does not load.
TEST(PulseAudioTest, PlayUsesTheSoundFontBesideEachSong)
{
    PulseServer server;
    ASSERT_TRUE(server.Ready()) << "pulseaudio did not start";
    const auto recording = RecordingFile(server);
    ChildProcess recorder({"parec", "--server=" + server.Server(), "--device=tamsel_test.monitor", "--latency-msec=100",
                           "--format=float32le", "--rate=48000", "--channels=1", "--raw"},
                          {}, recording);
    ASSERT_TRUE(test::WaitFor([&] { return std::filesystem::exists(recording) && std::filesystem::file_size(recording) > 0; }, 10s));

    const auto& dir = server.Dir();
    // A wood block hit half a second into a song of a second.
    CMidi song(1, 480);
    song.InsertMsg(480, 0, Bytes{0x99, 76, 120});
    song.InsertMsg(520, 0, Bytes{0x89, 76, 0});
    song.InsertMsg(960, 0, Bytes{0xFF, 0x2F, 0x00});
    for (const char* name : {"silent.mid", "plain.mid", "broken.mid"}) std::ofstream(dir / name, std::ios::binary) << WriteStandardMidi(song);
    std::ofstream(dir / "silent.sf2", std::ios::binary) << test::SilentSoundFont();
    test::WriteCutShortSoundFont(dir / "broken.sf2");
    const auto out = dir / "out.txt";
    ChildProcess cli({"/bin/sh", "-c", "exec \"$0\" play \"$@\" 2>&1", TAMSEL_CLI, (dir / "silent.mid").string(), (dir / "plain.mid").string(),
                      (dir / "broken.mid").string()},
                     {{"PULSE_SERVER", server.Server()}, {"XDG_CONFIG_HOME", (dir / "config").string()}}, out);
    EXPECT_EQ(cli.Wait(60s), 3) << "the SoundFont beside broken.mid does not load";
    std::this_thread::sleep_for(300ms);
    recorder.Stop(SIGINT);

    std::ifstream said(out);
    const std::string output{std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>()};
    EXPECT_THAT(output, ::testing::HasSubstr("SoundFont: " + (dir / "silent.sf2").string()));
    EXPECT_THAT(output, ::testing::HasSubstr("cannot load the SoundFont " + (dir / "broken.sf2").string() +
                                             " beside the song; playing on the chosen SoundFont"));
    EXPECT_EQ(test::FindOnsets(ReadSamples(recording), kRate).size(), 2U) << output;
    std::error_code error;
    std::filesystem::remove(recording, error);
}

}  // namespace
}  // namespace tamsel
