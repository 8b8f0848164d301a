#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>

#include "output/ring_out.h"
#include "playback/timed_song.h"
#include "playback/transport.h"

namespace tamsel {

// The most passes of a loop a render plays, and its longest fade.
inline constexpr int kMostLoopPasses = 100;
inline constexpr double kLongestFadeSeconds = 60;

// A stretch of the song a render plays `passes` times and then, still
// looping, fades out over `fade`: a linear gain ramp to silence, where the
// audio ends. From the song's start (its intro before the loop played
// once), or from the loop's own start.
struct RenderLoop {
    LoopRange range;
    int passes = 2;
    std::chrono::duration<double> fade{8.0};
    bool fromLoopStart = false;
};

struct RenderSettings {
    int sampleRate = 44100;
    std::filesystem::path soundFont{};  // empty: the default one
    // A SoundFont a song brings inside it, over `soundFont`, its banks moved
    // up by `bankOffset`; empty: none.
    std::filesystem::path soundFontOver{};
    int bankOffset = 0;
    // Speed, key, master volume and muted channels, as the song is played;
    // repeat is left out, as a render ends.
    TransportSettings transport{};
    bool reverb = true;
    // None: the song once, and its sound dying away.
    std::optional<RenderLoop> loop{};
};

// Where rendered sound goes: interleaved stereo frames (left, right).
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void Write(std::span<const float> interleaved) = 0;
};

// How far a render has come; `expected` is the song's length at its speed
// (the tail after it is not known in advance).
struct RenderProgress {
    std::chrono::duration<double> rendered;
    std::chrono::duration<double> expected;
};

enum class RenderOutcome { Finished, Cancelled };

// Longest tail rendered after the song's end while the sound dies away.
inline constexpr std::chrono::seconds kLongestTail = kLongestRingOut;

// The frames the song itself takes at the render's speed and rate (a looped
// render: its passes and fade), and the most a render writes: those and,
// unless looped, the longest tail.
[[nodiscard]] std::int64_t SongFrames(const TimedSong& song, const RenderSettings& settings);
[[nodiscard]] std::int64_t MostFramesRendered(const TimedSong& song, const RenderSettings& settings);

// Renders `song` on the built-in synthesizer's set-up from its start, each
// message on its frame as a song cursor hands it out, and past its end until the sound falls below
// -60 dBFS (kLongestTail at most). A looped render ends where its fade does. `progress` is told first once the
// synthesizer is ready, then after each block. Throws SynthSetupError when the
// synthesizer cannot be made or a SoundFont does not load, and whatever the sink throws.
RenderOutcome RenderSong(const TimedSong& song, const RenderSettings& settings, AudioSink& sink,
                         const std::function<void(const RenderProgress&)>& progress = {}, std::stop_token stop = {});

}  // namespace tamsel
