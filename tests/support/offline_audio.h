#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "output/audio_target.h"

namespace tamsel {

// Records what the built-in synthesizer renders, on demand, so that the sound
// it holds is exact whatever the machine's load.
class OfflineAudio final : public AudioTarget {
public:
    explicit OfflineAudio(int sampleRate = 44100) : m_SampleRate(sampleRate) {}
    OfflineAudio(const OfflineAudio&) = delete;
    OfflineAudio& operator=(const OfflineAudio&) = delete;

    [[nodiscard]] int SampleRate() const override { return m_SampleRate; }
    // The time of frame 0: when the synthesizer was activated.
    [[nodiscard]] PlaybackClock::time_point Origin() const;
    // Renders on to `until` (while a synthesizer is attached) and returns the
    // left channel from frame 0.
    std::vector<float> Render(PlaybackClock::time_point until);

    void Attach(Renderer renderer, PlaybackClock::time_point origin) override;
    void Detach() override;
    void At(PlaybackClock::time_point due, const std::function<void()>& apply) override;

private:
    void RenderTo(PlaybackClock::time_point until);

    const int m_SampleRate;
    mutable std::mutex m_Mutex;
    Renderer m_Renderer;  // the synthesizer attached last
    int m_Attached = 0;
    PlaybackClock::time_point m_Origin{};
    std::vector<float> m_Left;
    std::vector<float> m_Right;
};

}  // namespace tamsel
