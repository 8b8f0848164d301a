#include "output/builtin_synth.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "output/audio_target.h"
#include "output/fluid_library.h"
#include "output/frame_driven_clock.h"
#include "output/jack_probe.h"
#include "output/pulse_stream.h"
#include "output/ring_out.h"
#include "output/synth_feed.h"

namespace tamsel {

namespace {

// FluidSynth's drivers (PipeWire, ALSA, JACK): a player can afford some
// buffering, and FluidSynth's default 23 ms breaks up as soon as the machine
// is busy.
constexpr int kPeriodFrames = 2048;
constexpr int kPeriods = 2;
// The sound server's buffer for our own stream: room for a busy machine, and
// short enough that pause, seek and mute act at once.
constexpr std::chrono::milliseconds kStreamBuffer{50};
// How long a song's sound must stay below hearing, after its end, to have
// rung out: long enough that a low note's tail does not pass for silence
// at a zero crossing.
constexpr std::int64_t kRungOutFrames = 256;

struct DriverDeleter {
    void operator()(fluid_audio_driver_t* driver) const { Fluid().delete_fluid_audio_driver(driver); }
};

bool DriverCompiledIn(fluid_settings_t* settings, const std::string& driver)
{
    struct Search {
        const std::string* wanted;
        bool found = false;
    } search{&driver};
    Fluid().fluid_settings_foreach_option(settings, "audio.driver", &search, [](void* data, const char*, const char* option) {
        auto* s = static_cast<Search*>(data);
        if (*s->wanted == option) s->found = true;
    });
    return search.found;
}

class FluidSynthOutput final : public MidiOutput {
public:
    explicit FluidSynthOutput(const BuiltInSynthOptions& options) : m_Options(options) {}

    ~FluidSynthOutput() override
    {
        // The driver pulls sound from the synth on its own thread: it goes first.
        m_Stream.reset();
        m_Driver.reset();
        m_Feed.reset();
        if (m_Options.audioTarget && m_Synth) m_Options.audioTarget->Detach();
    }

    bool Activate() override
    {
        if (m_Synth) return m_Active;
        if (!LoadSynth()) return false;
        if (m_Options.audioTarget) {
            FluidSynth* synth = &*m_Synth;
            m_Options.audioTarget->Attach([synth](float* left, float* right, int frames) { synth->Write(left, right, frames); },
                                           PlaybackClock::now());
            m_Active = true;
            return true;
        }
        fluid_settings_t* settings = m_Synth->Settings();
        const FluidLibrary& fluid = Fluid();
        fluid.fluid_settings_setint(settings, "audio.period-size", kPeriodFrames);
        fluid.fluid_settings_setint(settings, "audio.periods", kPeriods);
        m_MonoScratch.assign(kPeriodFrames, 0.0f);
        m_Rate = static_cast<std::int64_t>(std::llround(m_Synth->SampleRate()));
        m_Feed.emplace(*m_Synth, [this](std::int64_t frame) { return RenderTo(frame); });
        for (const std::string& driver : m_Options.audioDrivers) {
            // A stream of our own, which keeps the server's buffer topped up
            // from a real-time thread: FluidSynth's fills it a period at a time.
            if (driver == "pulseaudio") {
                m_Stream = PulseStream::Open(static_cast<int>(m_Rate), static_cast<int>(m_Rate * kStreamBuffer.count() / 1000),
                                             &FluidSynthOutput::StreamRender, this);
                if (m_Stream) break;
                continue;
            }
            if (!DriverCompiledIn(settings, driver)) continue;
            if (driver == "jack" && !JackServerRuns()) continue;
            fluid.fluid_settings_setstr(settings, "audio.driver", driver.c_str());
            m_Driver.reset(fluid.new_fluid_audio_driver2(settings, &FluidSynthOutput::Callback, this));
            if (m_Driver) break;
        }
        m_Active = m_Driver || m_Stream;
        return m_Active;
    }

    void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point due) override
    {
        // With a driver, the audio callback walks the song itself (Drive).
        if (!m_Synth || message.empty() || !m_Options.audioTarget) return;
        m_Options.audioTarget->At(due, [&] { m_Synth->Apply(message); });
    }

    [[nodiscard]] bool KeepsSongTime() const override { return m_Driver || m_Stream; }

    void Drive(FrameDrivenClock* clock) override
    {
        // Either the callback sees the new clock, or this sees it busy and
        // waits for it to finish with the old one.
        m_Clock.store(clock);
        while (m_InCallback.load()) std::this_thread::yield();
    }

private:
    // Makes the synthesizer with the chosen SoundFont or, where allowed, the
    // default one, reporting what did not load.
    bool LoadSynth()
    {
        const double rate = m_Options.audioTarget ? m_Options.audioTarget->SampleRate() : 44100.0;
        const SongSoundFontToLoad own = m_Options.songSoundFont ? m_Options.songSoundFont() : SongSoundFontToLoad{};
        if (!own.path.empty() && !own.overChosen) {
            try {
                m_Synth.emplace(rate, own.path, OnlyOneThread());
                return true;
            } catch (const SynthSetupError& error) {
                m_Synth.reset();
                if (error.Which() != SynthSetupError::Kind::SoundFontLoadFailed) return false;
                Report({SoundFontReport::Kind::SongsOwnFailed, own.path});
            }
        }
        if (!LoadChosen(rate)) return false;
        if (!own.path.empty() && own.overChosen) {
            try {
                m_Synth->LoadOver(own.path, own.bankOffset);
            } catch (const SynthSetupError&) {
                Report({SoundFontReport::Kind::SongsOwnFailed, own.path});
            }
        }
        return true;
    }

    bool LoadChosen(double rate)
    {
        const std::filesystem::path chosen = m_Options.soundFontSource ? m_Options.soundFontSource() : m_Options.soundFont;
        std::optional<SoundFontReport> chosenFailed;
        if (!chosen.empty()) {
            try {
                m_Synth.emplace(rate, chosen, OnlyOneThread(), m_Options.reverb);
                return true;
            } catch (const SynthSetupError& error) {
                if (error.Which() != SynthSetupError::Kind::SoundFontLoadFailed) return false;
                m_Synth.reset();
                chosenFailed = SoundFontReport{SoundFontReport::Kind::LoadFailed, chosen};
            }
            const std::filesystem::path fallback = DefaultSoundFont();
            if (!m_Options.fallBackToDefault || fallback == chosen) {
                Report(*chosenFailed);
                return false;
            }
        }
        try {
            m_Synth.emplace(rate, std::filesystem::path{}, OnlyOneThread(), m_Options.reverb);
        } catch (const SynthSetupError& error) {
            m_Synth.reset();
            if (chosenFailed) Report(*chosenFailed);
            if (error.Which() == SynthSetupError::Kind::NoSoundFontInstalled)
                Report({SoundFontReport::Kind::NoneInstalled, {}});
            else if (error.Which() == SynthSetupError::Kind::SoundFontLoadFailed)
                Report({SoundFontReport::Kind::LoadFailed, error.SoundFont()});
            return false;
        }
        if (chosenFailed) Report({SoundFontReport::Kind::FellBackToDefault, chosen});
        return true;
    }

    // With a driver, only the audio callback calls the synthesizer once it
    // runs: FluidSynth's own locking is not needed then.
    [[nodiscard]] bool OnlyOneThread() const { return m_Options.audioTarget == nullptr; }

    void Report(const SoundFontReport& report) const
    {
        if (m_Options.soundFontReport) m_Options.soundFontReport(report);
    }

    static void StreamRender(void* data, float* left, float* right, int frames)
    {
        auto* self = static_cast<FluidSynthOutput*>(data);
        const RealtimeSpan span(self->m_Options.realtimeWatch);
        if (frames > 0) self->Render(left, right, frames);
    }

    static int Callback(void* data, int frames, int, float*[], int outputs, float* out[])
    {
        auto* self = static_cast<FluidSynthOutput*>(data);
        const RealtimeSpan span(self->m_Options.realtimeWatch);
        if (outputs < 1 || frames <= 0) return FLUID_OK;
        if (outputs > 1) {
            self->Render(out[0], out[1], frames);
            return FLUID_OK;
        }
        // A mono device gets the left channel; the right one is rendered aside.
        const int room = static_cast<int>(self->m_MonoScratch.size());
        for (int done = 0; done < frames; done += room)
            self->Render(out[0] + done, self->m_MonoScratch.data(), std::min(room, frames - done));
        return FLUID_OK;
    }

    // The audio callback: the song moves by the frames rendered, each message
    // landing where a render of the song puts it. Neither locks, allocates
    // nor makes a system call.
    void Render(float* left, float* right, int frames)
    {
        m_InCallback.store(true);
        FrameDrivenClock* clock = m_Clock.load();
        m_Left = left;
        m_Right = right;
        m_Start = m_Synth->Position();
        m_End = m_Start + frames;
        if (clock) {
            clock->TakeCommands(SynthFeed::BlockStart(m_Start), *m_Feed);
            clock->AdvanceTo(SynthFeed::LandsBefore(m_End), m_Rate, *m_Feed);
        }
        if (clock && clock->Ended()) RingOut(*clock);
        RenderTo(m_End);
        m_InCallback.store(false);
    }

    // Renders on to `frame`, keeping where the present run of quiet blocks began.
    bool RenderTo(std::int64_t frame)
    {
        const std::int64_t from = m_Synth->Position();
        frame = std::min(frame, m_End);
        if (frame <= from) return true;
        m_Synth->Write(m_Left + (from - m_Start), m_Right + (from - m_Start), static_cast<int>(frame - from));
        for (std::int64_t at = from; at < frame;) {
            const std::int64_t blockEnd = std::min(BlockAfter(at), frame);
            for (std::int64_t i = at - m_Start; i < blockEnd - m_Start; ++i)
                m_BlockPeak = std::max({m_BlockPeak, std::abs(m_Left[i]), std::abs(m_Right[i])});
            if (blockEnd % FluidSynth::kBlockFrames == 0) {
                if (m_BlockPeak >= kAudiblePeak)
                    m_QuietSince.reset();
                else if (!m_QuietSince)
                    m_QuietSince = blockEnd - FluidSynth::kBlockFrames;
                m_BlockPeak = 0;
            }
            at = blockEnd;
        }
        return true;
    }

    // The first block boundary after `frame`.
    [[nodiscard]] static std::int64_t BlockAfter(std::int64_t frame) noexcept
    {
        return (frame / FluidSynth::kBlockFrames + 1) * FluidSynth::kBlockFrames;
    }

    // After the song's end its sound only dies away: it has rung out once it
    // has stayed below hearing for a short stretch after the block of its end
    // (or after the longest ring-out, for notes never ended). A song queued to
    // follow starts on that very block, so a list plays without gaps.
    void RingOut(FrameDrivenClock& clock)
    {
        const auto longest = static_cast<std::int64_t>(std::chrono::duration<double>(kLongestRingOut).count() * m_Rate);
        const std::int64_t endBlock = SynthFeed::BlockStart(clock.EndFrame());
        // The song lasts to its end, silence before it included.
        RenderTo(endBlock);
        while (m_Synth->Position() < m_End) {
            const std::int64_t to = std::min(BlockAfter(m_Synth->Position()), m_End);
            RenderTo(to);
            if (to % FluidSynth::kBlockFrames != 0) return;
            const std::int64_t quiet = m_QuietSince ? to - std::max(*m_QuietSince, endBlock) : 0;
            if (quiet < kRungOutFrames && to - endBlock < longest) continue;
            clock.Finish();
            if (!clock.StartQueued(to, *m_Feed)) return;
            clock.AdvanceTo(SynthFeed::LandsBefore(m_End), m_Rate, *m_Feed);
            if (!clock.Ended()) return;
            // A song shorter than what is left of this buffer rings out in it too.
            RingOut(clock);
            return;
        }
    }

    BuiltInSynthOptions m_Options;
    std::optional<FluidSynth> m_Synth;
    std::optional<SynthFeed> m_Feed;
    std::unique_ptr<fluid_audio_driver_t, DriverDeleter> m_Driver;
    std::unique_ptr<PulseStream> m_Stream;
    std::atomic<FrameDrivenClock*> m_Clock{nullptr};
    std::atomic<bool> m_InCallback{false};
    // The audio callback's only.
    std::vector<float> m_MonoScratch;
    std::int64_t m_Rate = 44100;
    float* m_Left = nullptr;
    float* m_Right = nullptr;
    std::int64_t m_Start = 0;  // the synthesizer's frame at the start of the callback's buffer
    std::int64_t m_End = 0;
    float m_BlockPeak = 0;                       // of the block being rendered
    std::optional<std::int64_t> m_QuietSince;    // where the present run of quiet blocks began
    bool m_Active = false;
};

}  // namespace

std::vector<PortCaps> BuiltInSynthProvider::Enumerate()
{
    return {PortCaps{m_Options.portDescription, kPortId}};
}

std::unique_ptr<MidiOutput> BuiltInSynthProvider::Create(const PortCaps&)
{
    return std::make_unique<FluidSynthOutput>(m_Options);
}

}  // namespace tamsel
