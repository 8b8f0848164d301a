#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "output/builtin_synth.h"
#include "output/midi_output.h"
#include "playback/performance.h"
#include "playback/synthesizer_api.h"

namespace tamsel {

// The synthesizer stack of this system: one performance playing to ports of
// several providers, enumerated one provider after another.
class SystemSynthesizer final : public SynthesizerApi {
public:
    explicit SystemSynthesizer(std::vector<std::unique_ptr<PortProvider>> providers);
    ~SystemSynthesizer() override;

    bool Open() override;
    std::optional<PortCaps> EnumPort(int index) override;
    std::unique_ptr<SynthPort> CreatePort(const PortCaps& caps) override;
    bool Activate(SynthPort& port) override;
    void AddPort(SynthPort& port) override;
    void RemovePort(SynthPort& port) override;
    void ReleasePort(std::unique_ptr<SynthPort> port) override;
    std::unique_ptr<SynthSegment> LoadSegment(const CMidi& song) override;
    std::unique_ptr<SynthSegment> LoadSegment(const CMidi& song, std::shared_ptr<const TimedSong> timed) override;
    bool Carries(const SynthSegment& segment, const SynthPort& port) override;
    void Play(SynthSegment& segment, const TransportSettings& settings) override;
    bool IsPlaying(const SynthSegment& segment) override;
    void Stop(SynthSegment& segment) override;
    void PlayNext(SynthSegment& current, SynthSegment& next, const TransportSettings& settings) override;
    bool Holds(const SynthSegment& segment) override;
    void GiveBack(std::unique_ptr<SynthSegment> segment) override;
    void CloseDown() override;
    void PlayFrom(SynthSegment& segment, std::chrono::nanoseconds from, const TransportSettings& settings) override;
    void Pause(SynthSegment& segment) override;
    void Resume(SynthSegment& segment) override;
    bool IsPaused(const SynthSegment& segment) override;
    void Seek(SynthSegment& segment, std::chrono::nanoseconds time) override;
    std::chrono::nanoseconds SongTime(const SynthSegment& segment) override;
    Place PlaceOf(const SynthSegment& segment) override;
    std::uint64_t LostMessages() override;
    std::chrono::nanoseconds Length(const SynthSegment& segment) override;
    const SongTimeline& Timeline(const SynthSegment& segment) override;
    void SetLoop(SynthSegment& segment, std::optional<LoopRange> range) override;
    void SetTransport(const TransportSettings& settings) override;

private:
    struct Listed {
        PortCaps caps;      // as the engine sees it
        std::size_t provider;
        PortCaps original;  // as the provider gave it
    };

    std::vector<std::unique_ptr<PortProvider>> m_Providers;
    std::vector<Listed> m_Listed;
    std::optional<Performance> m_Performance;
};

// The built-in synthesizer first, then the ALSA sequencer's ports (where
// RtMidi was built with ALSA), then JACK's. Each library is loaded when its
// ports are first listed, and silenced then. The built-in synthesizer's
// real-time watch watches JACK's process callbacks too.
[[nodiscard]] std::unique_ptr<SystemSynthesizer> MakeSystemSynthesizer(BuiltInSynthOptions builtIn = {});

}  // namespace tamsel
