#pragma once

#include <functional>

#include "output/midi_output.h"

namespace tamsel {

// Takes the place of an audio driver for the built-in synthesizer: the target
// pulls the sound itself, and each message lands on the sample frame of its
// due time.
class AudioTarget {
public:
    virtual ~AudioTarget() = default;

    [[nodiscard]] virtual int SampleRate() const = 0;
    // Renders frames into the two channels.
    using Renderer = std::function<void(float* left, float* right, int frames)>;
    // `origin` is the time of frame 0: when the synthesizer was activated.
    virtual void Attach(Renderer renderer, PlaybackClock::time_point origin) = 0;
    virtual void Detach() = 0;
    // Renders on to `due`, then runs `apply` with the renderer idle.
    virtual void At(PlaybackClock::time_point due, const std::function<void()>& apply) = 0;
};

}  // namespace tamsel
