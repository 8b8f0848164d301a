#pragma once

#include <chrono>

#include "songview/channel_list.h"

namespace tamsel::app {

// What the song view asks of the window's transport, which owns the position
// and the channel mix: seeks from the ruler, mute and solo from the list.
class SongViewTransport {
public:
    virtual ~SongViewTransport() = default;
    virtual void SeekTo(std::chrono::nanoseconds time) = 0;
    virtual void SetChannelMix(const songview::ChannelMix& mix) = 0;
    [[nodiscard]] virtual const songview::ChannelMix& Mix() const noexcept = 0;
};

}  // namespace tamsel::app
