#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output/fluid_synth_setup.h"
#include "output/midi_output.h"
#include "output/realtime_watch.h"

namespace tamsel {

class AudioTarget;

// What the built-in synthesizer tells about its SoundFont as it starts.
struct SoundFontReport {
    enum class Kind {
        FellBackToDefault,  // `soundFont` does not load; the default one plays instead
        LoadFailed,         // `soundFont` does not load, and none stands in for it
        NoneInstalled,      // no default SoundFont is installed (`soundFont` empty)
        SongsOwnFailed,     // the song's own `soundFont` does not load; the chosen one plays
    };
    Kind kind;
    std::filesystem::path soundFont;
};

// The SoundFont a song brings. One beside the song plays alone, ahead of the
// chosen one; one inside it lies over the chosen one, its banks moved up by
// `bankOffset`, as the file asks.
struct SongSoundFontToLoad {
    std::filesystem::path path;  // empty: none
    bool overChosen = false;
    int bankOffset = 0;
};

struct BuiltInSynthOptions {
    // A General MIDI SoundFont; empty: the system's default one.
    std::filesystem::path soundFont{};
    // When set, asked at each activation instead of `soundFont`: the user
    // may choose another one while the program runs.
    std::function<std::filesystem::path()> soundFontSource{};
    // When set and not empty, the SoundFont the song brings, tried at each
    // activation with the chosen one, which plays alone when it does not load.
    std::function<SongSoundFontToLoad()> songSoundFont{};
    // A SoundFont the user chose once, in the settings, may have gone since:
    // the default one then plays. One named for this run fails instead.
    bool fallBackToDefault = false;
    // Told at activation when the SoundFont chosen, or the default one, does
    // not load. Called on the thread that activates.
    std::function<void(const SoundFontReport&)> soundFontReport{};
    // Audio drivers, tried in order; the first that opens is used. "pulseaudio"
    // is our own stream, which PipeWire's server for PulseAudio clients also
    // answers; the others are FluidSynth's.
    std::vector<std::string> audioDrivers{"pulseaudio", "pipewire", "alsa", "jack"};
    // When set, no driver is opened: the sound is rendered into it instead.
    AudioTarget* audioTarget = nullptr;
    bool reverb = true;
    // Told when the audio callback starts and returns; none by default.
    RealtimeWatch* realtimeWatch = nullptr;
    // What the port list calls the built-in synthesizer; each front end words it.
    std::u16string portDescription = u"FluidSynth";
};

// The built-in software synthesizer (FluidSynth): always one port.
class BuiltInSynthProvider final : public PortProvider {
public:
    static constexpr char kPortId[] = "fluidsynth";

    explicit BuiltInSynthProvider(BuiltInSynthOptions options = {}) : m_Options(std::move(options)) {}
    std::vector<PortCaps> Enumerate() override;
    std::unique_ptr<MidiOutput> Create(const PortCaps& caps) override;

private:
    BuiltInSynthOptions m_Options;
};

}  // namespace tamsel
