#pragma once

#include <cstdint>

#include "output/framed_sink.h"

namespace tamsel {

// The song's clock as an output with a clock of its own (the built-in
// synthesizer's audio callback) drives it, frame by frame; the player's song
// clock is the one behind it. Every call comes from that output's real-time
// thread and neither locks, allocates nor frees. Frames count the output's frames.
class FrameDrivenClock {
public:
    // Takes up the commands posted so far; a song they start begins at frame `startFrame`.
    virtual void TakeCommands(std::int64_t startFrame, FramedSink& sink) = 0;
    // Hands out what is due before output frame `until`.
    virtual void AdvanceTo(std::int64_t until, std::int64_t rate, FramedSink& sink) = 0;
    // True when the song is out to its end, so that only its sound remains.
    [[nodiscard]] virtual bool Ended() const = 0;
    // Once ended: the output frame of the song's end.
    [[nodiscard]] virtual std::int64_t EndFrame() const = 0;
    // The song has rung out: it stays where it is, no longer playing.
    virtual void Finish() = 0;
    // Starts the song readied to follow at output frame `frame`, the one held
    // having rung out; false when none is readied.
    virtual bool StartQueued(std::int64_t frame, FramedSink& sink) = 0;

protected:
    // Never owned through this view.
    ~FrameDrivenClock() = default;
};

}  // namespace tamsel
