#include "render/song_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "playback/fluid_synth_setup.h"
#include "playback/song_cursor.h"
#include "playback/synth_feed.h"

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

    // Hands the chunk to the sink; its peak level.
    float Flush(AudioSink& sink)
    {
        float peak = 0;
        for (int i = 0; i < m_Filled; ++i) {
            m_Interleaved[2 * i] = m_Left[i];
            m_Interleaved[2 * i + 1] = m_Right[i];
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

std::int64_t FrameAt(std::chrono::nanoseconds time, const RenderSettings& settings)
{
    const double speed = RenderTransport(settings).speed;
    return static_cast<std::int64_t>(std::llround(std::chrono::duration<double>(time).count() / speed * settings.sampleRate));
}

}  // namespace

std::int64_t SongFrames(const TimedSong& song, const RenderSettings& settings) { return FrameAt(song.Length(), settings); }

std::int64_t MostFramesRendered(const TimedSong& song, const RenderSettings& settings)
{
    return SongFrames(song, settings) + static_cast<std::int64_t>(kLongestTail.count()) * settings.sampleRate;
}

RenderOutcome RenderSong(const TimedSong& song, const RenderSettings& settings, AudioSink& sink,
                         const std::function<void(const RenderProgress&)>& progress, std::stop_token stop)
{
    FluidSynth synth(settings.sampleRate, settings.soundFont, true, settings.reverb);
    const double rate = settings.sampleRate;
    const std::int64_t songEnd = SongFrames(song, settings);
    const std::chrono::duration<double> expected(static_cast<double>(songEnd) / rate);
    const auto report = [&] {
        if (progress) progress({std::chrono::duration<double>(static_cast<double>(synth.Position()) / rate), expected});
    };
    // The first report says the synthesizer is ready: the SoundFont has loaded.
    report();

    Chunk chunk;
    // Renders on to `frame`, handing full chunks to the sink.
    const auto renderTo = [&](std::int64_t frame) {
        while (synth.Position() < frame) {
            const int frames = static_cast<int>(std::min<std::int64_t>(frame - synth.Position(), chunk.Room()));
            chunk.Render(synth, frames);
            if (chunk.Room() == 0) {
                chunk.Flush(sink);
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
