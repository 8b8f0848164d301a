#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "output/fluid_synth_setup.h"
#include "output/framed_sink.h"

namespace tamsel {

// Applies each message a cursor hands out on the synthesizer block nearest
// its frame, rendering up to that block first. A render and the live
// synthesizer place messages this one way, so that both sound the same.
class SynthFeed final : public FramedSink {
public:
    // Renders on to synthesizer frame `frame`; false stops the feed.
    using RenderTo = std::function<bool(std::int64_t frame)>;
    SynthFeed(FluidSynth& synth, RenderTo renderTo) : m_Synth(synth), m_RenderTo(std::move(renderTo)) {}

    void Deliver(std::span<const std::uint8_t> message, std::int64_t frame) override
    {
        if (cancelled) return;
        if (!m_RenderTo(FluidSynth::LandingFrame(base + frame))) {
            cancelled = true;
            return;
        }
        m_Synth.Apply(message);
    }

    // A song starts on a synthesizer as fresh as the render's, its effects
    // modulation included, so that live output equals the render of it.
    void SongStarts() override
    {
        if (cancelled || !m_RenderTo(FluidSynth::LandingFrame(base))) return;
        m_Synth.Reset();
    }

    // The first frame, at or after `frame`, that messages handed out before it
    // can still land on: a song starts on a block of the synthesizer.
    [[nodiscard]] static std::int64_t BlockStart(std::int64_t frame) noexcept
    {
        constexpr std::int64_t block = FluidSynth::kBlockFrames;
        return (frame + block - 1) / block * block;
    }
    // Messages due before the returned frame land before `end`.
    [[nodiscard]] static std::int64_t LandsBefore(std::int64_t end) noexcept
    {
        return BlockStart(end) - FluidSynth::kBlockFrames / 2;
    }

    bool cancelled = false;

private:
    FluidSynth& m_Synth;
    RenderTo m_RenderTo;
};

}  // namespace tamsel
