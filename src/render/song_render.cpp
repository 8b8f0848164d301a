#include "render/song_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "output/fluid_synth_setup.h"
#include "output/synth_feed.h"
#include "playback/song_cursor.h"

namespace tamsel {

namespace {

constexpr int kChunkFrames = 4096;

class Chunk {
public:
    Chunk() : m_Left(kChunkFrames), m_Right(kChunkFrames), m_Interleaved(2 * kChunkFrames) {}

    // Renders `frames` more into the chunk, from where it stands.
    void Render(FluidSynth& synth, int frames)
    {
        synth.Write(m_Left.data() + m_Filled, m_Right.data() + m_Filled, frames);
        m_Filled += frames;
    }
    [[nodiscard]] int Room() const noexcept { return kChunkFrames - m_Filled; }
    [[nodiscard]] int Filled() const noexcept { return m_Filled; }

    // Hands the chunk to the sink, each frame scaled by `gain` of its
    // frame number in the render when given; its peak level before that.
    float Flush(AudioSink& sink, std::int64_t firstFrame = 0, const std::function<float(std::int64_t)>& gain = {})
    {
        float peak = 0;
        for (int i = 0; i < m_Filled; ++i) {
            const float scale = gain ? gain(firstFrame + i) : 1.0F;
            m_Interleaved[2 * i] = m_Left[i] * scale;
            m_Interleaved[2 * i + 1] = m_Right[i] * scale;
            peak = std::max({peak, std::abs(m_Left[i]), std::abs(m_Right[i])});
        }
        sink.Write(std::span<const float>(m_Interleaved).first(2 * static_cast<std::size_t>(m_Filled)));
        m_Filled = 0;
        return peak;
    }

private:
    std::vector<float> m_Left;
    std::vector<float> m_Right;
    std::vector<float> m_Interleaved;
    int m_Filled = 0;
};

// The settings a render plays the song under: never repeating, in range.
TransportSettings RenderTransport(const RenderSettings& settings)
{
    TransportSettings transport = settings.transport.Clamped();
    transport.repeat = false;
    return transport;
}

// Frames of output that song time `time` takes, rounded as a song cursor rounds them.
std::int64_t FrameAt(std::chrono::nanoseconds time, const RenderSettings& settings)
{
    const double speed = RenderTransport(settings).speed;
    return static_cast<std::int64_t>(std::llround(std::chrono::duration<double>(time).count() / speed * settings.sampleRate));
}

// The loop brought into the song; nothing when none is left of it.
std::optional<RenderLoop> UsableLoop(const TimedSong& song, const RenderSettings& settings)
{
    if (!settings.loop) return std::nullopt;
    RenderLoop loop = *settings.loop;
    loop.range.from = std::clamp(loop.range.from, std::chrono::nanoseconds(0), song.Length());
    loop.range.to = std::clamp(loop.range.to, std::chrono::nanoseconds(0), song.Length());
    if (loop.range.to <= loop.range.from) return std::nullopt;
    loop.passes = std::clamp(loop.passes, 1, kMostLoopPasses);
    loop.fade = std::clamp(loop.fade, std::chrono::duration<double>(0), std::chrono::duration<double>(kLongestFadeSeconds));
    return loop;
}

struct LoopFrames {
    std::int64_t fadeStart;  // where the last pass ends
    std::int64_t end;
};

// Each pass after the first jumps where the cursor jumps: one pass's
// frames after the one before.
LoopFrames FramesOf(const RenderLoop& loop, const RenderSettings& settings)
{
    const std::int64_t pass = FrameAt(loop.range.to - loop.range.from, settings);
    const std::int64_t first = loop.fromLoopStart ? pass : FrameAt(loop.range.to, settings);
    const std::int64_t fadeStart = first + (loop.passes - 1) * pass;
    return {fadeStart, fadeStart + static_cast<std::int64_t>(std::llround(loop.fade.count() * settings.sampleRate))};
}

}  // namespace

std::int64_t SongFrames(const TimedSong& song, const RenderSettings& settings)
{
    if (const auto loop = UsableLoop(song, settings)) return FramesOf(*loop, settings).end;
    return FrameAt(song.Length(), settings);
}

std::int64_t MostFramesRendered(const TimedSong& song, const RenderSettings& settings)
{
    if (UsableLoop(song, settings)) return SongFrames(song, settings);
    return SongFrames(song, settings) + static_cast<std::int64_t>(kLongestTail.count()) * settings.sampleRate;
}

RenderOutcome RenderSong(const TimedSong& song, const RenderSettings& settings, AudioSink& sink,
                         const std::function<void(const RenderProgress&)>& progress, std::stop_token stop)
{
    FluidSynth synth(settings.sampleRate, settings.soundFont, true, settings.reverb);
    if (!settings.soundFontOver.empty()) synth.LoadOver(settings.soundFontOver, settings.bankOffset);
    const double rate = settings.sampleRate;
    const std::int64_t songEnd = SongFrames(song, settings);
    const std::chrono::duration<double> expected(static_cast<double>(songEnd) / rate);
    const auto report = [&] {
        if (progress) progress({std::chrono::duration<double>(static_cast<double>(synth.Position()) / rate), expected});
    };
    // The first report says the synthesizer is ready: the SoundFont has loaded.
    report();

    Chunk chunk;
    // A looped render's fade, by frame; none otherwise.
    std::function<float(std::int64_t)> gain;
    // Renders on to `frame`, handing full chunks to the sink.
    const auto renderTo = [&](std::int64_t frame) {
        while (synth.Position() < frame) {
            const int frames = static_cast<int>(std::min<std::int64_t>(frame - synth.Position(), chunk.Room()));
            chunk.Render(synth, frames);
            if (chunk.Room() == 0) {
                chunk.Flush(sink, synth.Position() - kChunkFrames, gain);
                report();
                if (stop.stop_requested()) return false;
            }
        }
        return true;
    };

    // The song is not the render's to keep: it outlives this call.
    SongCursor cursor(std::shared_ptr<const TimedSong>(std::shared_ptr<const TimedSong>(), &song), RenderTransport(settings));
    SynthFeed feed(synth, renderTo);
    feed.SongStarts();
    // A message lands on the synthesizer's block nearest its frame, which may
    // lie past the span it came in: the cursor keeps its own count.
    std::int64_t cursorFrame = 0;
    const auto playTo = [&](std::int64_t frame) {
        feed.base = cursorFrame;
        cursor.Advance(frame - cursorFrame, settings.sampleRate, feed);
        cursorFrame = frame;
        return !feed.cancelled && renderTo(frame);
    };
    if (const auto loop = UsableLoop(song, settings)) {
        cursor.SetLoop(loop->range.from, loop->range.to);
        if (loop->fromLoopStart) cursor.Seek(loop->range.from, feed);
        const LoopFrames frames = FramesOf(*loop, settings);
        const auto fadeFrames = static_cast<double>(frames.end - frames.fadeStart);
        gain = [&](std::int64_t frame) {
            return frame < frames.fadeStart ? 1.0F : static_cast<float>(static_cast<double>(frames.end - frame) / fadeFrames);
        };
        while (cursorFrame < frames.end)
            if (!playTo(std::min<std::int64_t>(frames.end, cursorFrame + kChunkFrames))) return RenderOutcome::Cancelled;
        if (chunk.Filled() > 0) chunk.Flush(sink, synth.Position() - chunk.Filled(), gain);
        report();
        return RenderOutcome::Finished;
    }

    // Messages at the song's very end go out on its last frame, in the span after it.
    while (cursorFrame <= songEnd)
        if (!playTo(std::min<std::int64_t>(songEnd + 1, cursorFrame + kChunkFrames))) return RenderOutcome::Cancelled;

    // The tail: whole chunks until one is quiet, starting from a chunk boundary.
    const std::int64_t tailEnd = MostFramesRendered(song, settings);
    while (synth.Position() < tailEnd) {
        const int frames = static_cast<int>(std::min<std::int64_t>(tailEnd - synth.Position(), chunk.Room()));
        chunk.Render(synth, frames);
        if (chunk.Room() > 0 && synth.Position() < tailEnd) continue;
        const float peak = chunk.Flush(sink);
        report();
        if (stop.stop_requested()) return RenderOutcome::Cancelled;
        if (peak < kAudiblePeak) break;
    }
    if (chunk.Filled() > 0) chunk.Flush(sink);
    report();
    return RenderOutcome::Finished;
}

}  // namespace tamsel
