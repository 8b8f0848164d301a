#pragma once

#include <cstdint>
#include <span>

namespace tamsel {

// Where a song cursor hands its messages, each at a frame counted from the
// start of the call that hands it out (in that call's frames).
class CursorSink {
public:
    virtual ~CursorSink() = default;
    virtual void Deliver(std::span<const std::uint8_t> message, std::int64_t frame) = 0;
};

// A cursor sink that knows the output frame where each span it is handed starts.
class FramedSink : public CursorSink {
public:
    // A song starts at frame `base`, after the one before it was silenced.
    virtual void SongStarts() {}
    // What sounds is cut off (a start, stop, seek or pause): what was handed
    // out earlier and has not sounded yet is forgotten, before the silence.
    virtual void Interrupt() {}

    std::int64_t base = 0;
};

}  // namespace tamsel
