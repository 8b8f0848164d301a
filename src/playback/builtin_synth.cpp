#include "playback/builtin_synth.h"

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>

#include "playback/audio_target.h"
#include "playback/fluid_library.h"
#include "playback/jack_probe.h"
#include "playback/playback_limits.h"

namespace tamsel {

namespace {

// A player can afford a tenth of a second of buffering; FluidSynth's 23 ms
// default breaks up as soon as the machine is busy.
constexpr int kPeriodFrames = 1024;
constexpr int kPeriods = 4;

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

// Messages wait here, sent early, until the audio thread renders up to their
// frame. Frames are counted on the audio driver's clock, tied to the steady
// clock once after each stop: every message lands at its distance in time from
// that moment, so rhythm does not depend on when the audio thread wakes. A
// message due at once (the first of a song) lands on the next frame to render.
class SampleScheduler {
public:
    explicit SampleScheduler(double sampleRate) : m_Rate(sampleRate) {}

    void Push(std::span<const std::uint8_t> message, PlaybackClock::time_point due)
    {
        std::lock_guard lock(m_Mutex);
        m_Pending.push_back({due, std::vector<std::uint8_t>(message.begin(), message.end())});
    }

    void Drop()
    {
        std::lock_guard lock(m_Mutex);
        m_Pending.clear();
        m_Anchor.reset();
        m_Wakeups = 0;
    }

    [[nodiscard]] bool Empty() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Pending.empty();
    }

    // Audio thread: renders `frames` frames, applying each message at its frame.
    void Render(FluidSynth& synth, float* left, float* right, int frames)
    {
        const std::int64_t start = synth.Position();
        const std::int64_t end = start + frames;
        {
            std::lock_guard lock(m_Mutex);
            m_Due.clear();
            if (m_Anchor) FollowTheDriver(start);
            while (!m_Pending.empty()) {
                Pending& next = m_Pending.front();
                if (!m_Anchor) m_Anchor = Anchor{PlaybackClock::now(), start, false};
                auto target = m_Anchor->frame + static_cast<std::int64_t>(std::llround(
                                                    std::chrono::duration<double>(next.due - m_Anchor->due).count() * m_Rate));
                // Messages due at once when a song starts move the clock on,
                // so that the ones after them keep their distance; later, a
                // message that comes too late (a busy machine) is late alone.
                if (target < start) {
                    if (!m_Anchor->settled) m_Anchor->frame += start - target;
                    target = start;
                } else {
                    m_Anchor->settled = true;
                }
                const std::int64_t at = std::max(start, FluidSynth::LandingFrame(target));
                if (at >= end) break;
                m_Due.push_back({at, std::move(next.bytes)});
                m_Pending.pop_front();
            }
        }
        int done = 0;
        for (Ready& ready : m_Due) {
            const auto upTo = static_cast<int>(ready.frame - start);
            if (upTo > done) {
                synth.Write(left + done, right + done, upTo - done);
                done = upTo;
            }
            synth.Apply(ready.bytes);
        }
        if (frames > done) synth.Write(left + done, right + done, frames - done);
    }

private:
    // When the audio thread starves, the sound server pauses the stream and
    // everything after sounds late by the gap; a slow sound card does the
    // same a little at a time. Either shows as the audio thread staying
    // behind the steady clock at every wake-up for a while, unlike a single
    // late wake-up, which the following ones make up for: the clock is then
    // tied again by what it fell behind.
    void FollowTheDriver(std::int64_t start)
    {
        const double expected = static_cast<double>(m_Anchor->frame) +
                                std::chrono::duration<double>(PlaybackClock::now() - m_Anchor->due).count() * m_Rate;
        const double ahead = static_cast<double>(start) - expected;
        m_MostAhead = m_Wakeups == 0 ? ahead : std::max(m_MostAhead, ahead);
        if (++m_Wakeups < kWakeupsWatched) return;
        if (m_MostAhead < -kBehindAtMost * m_Rate) m_Anchor->frame += static_cast<std::int64_t>(m_MostAhead);
        m_Wakeups = 0;
    }

    static constexpr int kWakeupsWatched = 32;
    // Less than a gap of the stream; the scatter of wake-ups stays below it.
    static constexpr double kBehindAtMost = 0.004;

    struct Pending {
        PlaybackClock::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    struct Ready {
        std::int64_t frame;
        std::vector<std::uint8_t> bytes;
    };
    struct Anchor {
        PlaybackClock::time_point due;
        std::int64_t frame;
        bool settled = false;  // a message has come in time
    };

    const double m_Rate;
    mutable std::mutex m_Mutex;
    std::deque<Pending> m_Pending;
    std::optional<Anchor> m_Anchor;
    std::vector<Ready> m_Due;  // audio thread only
    double m_MostAhead = 0;
    int m_Wakeups = 0;
};

class FluidSynthOutput final : public MidiOutput {
public:
    explicit FluidSynthOutput(const BuiltInSynthOptions& options) : m_Options(options) {}

    ~FluidSynthOutput() override
    {
        // The driver pulls sound from the synth on its own thread: it goes first.
        m_Driver.reset();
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
        m_Scheduler.emplace(m_Synth->SampleRate());
        for (const std::string& driver : m_Options.audioDrivers) {
            if (!DriverCompiledIn(settings, driver)) continue;
            if (driver == "jack" && !JackServerRuns()) continue;
            fluid.fluid_settings_setstr(settings, "audio.driver", driver.c_str());
            m_Driver.reset(fluid.new_fluid_audio_driver2(settings, &FluidSynthOutput::Callback, this));
            if (m_Driver) break;
        }
        m_Active = m_Driver != nullptr;
        return m_Active;
    }

    void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point due) override
    {
        if (!m_Synth || message.empty()) return;
        if (m_Options.audioTarget)
            m_Options.audioTarget->At(due, [&] { m_Synth->Apply(message); });
        else if (m_Scheduler)
            m_Scheduler->Push(message, due);
    }

    [[nodiscard]] PlaybackClock::duration Lead() const override
    {
        if (!m_Driver) return {};
        // More than the audio thread ever renders ahead of the clock.
        return std::chrono::duration_cast<PlaybackClock::duration>(
            std::chrono::duration<double>(kPeriods * kPeriodFrames / m_Synth->SampleRate()));
    }

    void DropPending() override
    {
        if (m_Scheduler) m_Scheduler->Drop();
    }

    [[nodiscard]] bool Sounding() const override
    {
        if (!m_Driver) return false;
        // What was rendered still waits in the driver's buffers for a while.
        return !m_Scheduler->Empty() || m_QuietFrames.load() < kPeriods * kPeriodFrames;
    }

private:
    // Makes the synthesizer with the chosen SoundFont or, where allowed, the
    // default one, reporting what did not load.
    bool LoadSynth()
    {
        const double rate = m_Options.audioTarget ? m_Options.audioTarget->SampleRate() : 44100.0;
        const std::filesystem::path chosen = m_Options.soundFontSource ? m_Options.soundFontSource() : m_Options.soundFont;
        std::optional<SoundFontReport> chosenFailed;
        if (!chosen.empty()) {
            try {
                m_Synth.emplace(rate, chosen);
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
            m_Synth.emplace(rate, std::filesystem::path{});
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

    void Report(const SoundFontReport& report) const
    {
        if (m_Options.soundFontReport) m_Options.soundFontReport(report);
    }

    static int Callback(void* data, int frames, int, float*[], int outputs, float* out[])
    {
        auto* self = static_cast<FluidSynthOutput*>(data);
        if (outputs < 1 || frames <= 0) return FLUID_OK;
        float* left = out[0];
        float* right = outputs > 1 ? out[1] : out[0];
        if (outputs == 1) {
            // A mono device gets the left channel; the right one is rendered aside.
            self->m_MonoScratch.resize(static_cast<std::size_t>(frames));
            right = self->m_MonoScratch.data();
        }
        self->m_Scheduler->Render(*self->m_Synth, left, right, frames);
        float peak = 0;
        for (int i = 0; i < frames; ++i) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
        if (peak >= kAudiblePeak)
            self->m_QuietFrames.store(0);
        else
            self->m_QuietFrames.fetch_add(frames);
        return FLUID_OK;
    }

    BuiltInSynthOptions m_Options;
    std::optional<FluidSynth> m_Synth;
    std::optional<SampleScheduler> m_Scheduler;
    std::unique_ptr<fluid_audio_driver_t, DriverDeleter> m_Driver;
    std::atomic<std::int64_t> m_QuietFrames{0};
    std::vector<float> m_MonoScratch;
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
