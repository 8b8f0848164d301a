#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>

#include <fluidsynth.h>

namespace tamsel {

// The system's default General MIDI SoundFont, or empty when there is none.
[[nodiscard]] std::filesystem::path DefaultSoundFont();

// Why a FluidSynth synthesizer could not be made: a kind and the SoundFont
// concerned, which the window and the CLI word for the user.
class SynthSetupError : public std::runtime_error {
public:
    enum class Kind { NoSoundFontInstalled, SoundFontLoadFailed, SynthFailed };
    SynthSetupError(Kind kind, std::filesystem::path soundFont);
    [[nodiscard]] Kind Which() const noexcept { return m_Kind; }
    [[nodiscard]] const std::filesystem::path& SoundFont() const noexcept { return m_SoundFont; }

private:
    Kind m_Kind;
    std::filesystem::path m_SoundFont;
};

// Throws SynthSetupError unless `soundFont` (empty: the default one) looks
// like a SoundFont that FluidSynth can load; quick, it reads only the header.
void CheckSoundFont(const std::filesystem::path& soundFont);

// A FluidSynth synthesizer set up the one way Tamsel uses it, whether it plays
// live or renders to a file, so both sound alike: GS/XG device id 16, the
// library's reverb, chorus and gain, one General MIDI SoundFont.
class FluidSynth {
public:
    // `soundFont` empty: the default one. Throws SynthSetupError. A
    // synthesizer called from one thread only needs none of FluidSynth's locks.
    // The reverb's delay lines are modulated by an oscillator that runs on
    // from the synthesizer's creation, so that only without reverb do two
    // synthesizers started at different times sound alike to the sample.
    FluidSynth(double sampleRate, const std::filesystem::path& soundFont, bool oneThread = false, bool reverb = true);
    FluidSynth(const FluidSynth&) = delete;
    FluidSynth& operator=(const FluidSynth&) = delete;
    ~FluidSynth();

    // Loads `soundFont` over the one loaded, its banks moved up by
    // `bankOffset`: a song reaches its presets at their bank plus the offset,
    // and the ones below where it has none. Throws SynthSetupError; the
    // synthesizer stays as it was then.
    void LoadOver(const std::filesystem::path& soundFont, int bankOffset);

    [[nodiscard]] fluid_settings_t* Settings() const noexcept { return m_Settings.get(); }
    [[nodiscard]] fluid_synth_t* Synth() const noexcept { return m_Synth.get(); }
    [[nodiscard]] double SampleRate() const noexcept { return m_SampleRate; }

    // One whole MIDI message (system exclusive from F0 to F7).
    void Apply(std::span<const std::uint8_t> message);
    // Renders the next `frames` frames, reverb and chorus mixed in.
    void Write(float* left, float* right, int frames);
    // Back to the state of a new synthesizer: no voice, channels and effects as at the start.
    void Reset();
    // Frames written so far.
    [[nodiscard]] std::int64_t Position() const noexcept { return m_Position; }

    // FluidSynth starts what a message does at its next internal block of
    // this many frames. A message meant for frame `target` is applied when
    // the writing reaches the returned frame, the block start nearest to it.
    static constexpr int kBlockFrames = 64;
    [[nodiscard]] static std::int64_t LandingFrame(std::int64_t target) noexcept
    {
        return (target + kBlockFrames / 2) / kBlockFrames * kBlockFrames;
    }

private:
    struct SettingsDeleter {
        void operator()(fluid_settings_t* settings) const;
    };
    struct SynthDeleter {
        void operator()(fluid_synth_t* synth) const;
    };

    std::unique_ptr<fluid_settings_t, SettingsDeleter> m_Settings;
    std::unique_ptr<fluid_synth_t, SynthDeleter> m_Synth;
    double m_SampleRate;
    std::int64_t m_Position = 0;
};

}  // namespace tamsel
