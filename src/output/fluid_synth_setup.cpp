/*
 * Builds and drives the one FluidSynth setup used for playing and rendering. The constructor
 * resolves the SoundFont (empty means the first installed default), gets the library's function
 * table, sets the settings, creates the synthesizer and loads the font, throwing SynthSetupError
 * with a kind at the first step that fails. CheckSoundFont goes through the same resolution and
 * checks without creating anything. Once built, Apply maps MIDI messages to FluidSynth calls,
 * Write renders and counts frames in m_Position, and LoadOver lays a second font over the first.
 */
#include "output/fluid_synth_setup.h"

#include "output/fluid_library.h"

#include <string>

namespace tamsel {

namespace {

constexpr int kGsXgDeviceId = 16;  // what GS and XG reset messages carry

// For logs only: each front end words the kind and the path itself.
std::string SetupMessage(SynthSetupError::Kind kind, const std::filesystem::path& soundFont)
{
    // SynthFailed, and any value not listed, falls through to the general message after the
    // switch.
    switch (kind) {
    case SynthSetupError::Kind::NoSoundFontInstalled: return "no SoundFont installed";
    case SynthSetupError::Kind::SoundFontLoadFailed: return "SoundFont failed to load: " + soundFont.string();
    case SynthSetupError::Kind::SynthFailed: break;
    }
    return "FluidSynth failed to start";
}

}  // namespace

SynthSetupError::SynthSetupError(Kind kind, std::filesystem::path soundFont)
    : std::runtime_error(SetupMessage(kind, soundFont)), m_Kind(kind), m_SoundFont(std::move(soundFont))
{
}

std::filesystem::path DefaultSoundFont()
{
    // Tried in this order, so the first regular file wins; the error_code overload turns an
    // unreadable path into "absent" instead of an exception.
    for (const char* candidate : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/soundfonts/default.sf2",
                                  "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return {};
}

void CheckSoundFont(const std::filesystem::path& soundFont)
{
    // Same resolution as the constructor, so an empty result means nothing is installed, and that
    // error carries an empty path.
    const std::filesystem::path chosen = soundFont.empty() ? DefaultSoundFont() : soundFont;
    if (chosen.empty()) throw SynthSetupError(SynthSetupError::Kind::NoSoundFontInstalled, {});
    const FluidLibrary* fluid = TryFluid();
    if (!fluid) throw SynthSetupError(SynthSetupError::Kind::SynthFailed, chosen);
    std::error_code error;
    // A missing file or a directory fails before FluidSynth is asked; fluid_is_soundfont reads
    // only the header, so a damaged body can still pass here and fail in sfload.
    if (!std::filesystem::is_regular_file(chosen, error) || !fluid->fluid_is_soundfont(chosen.c_str()))
        throw SynthSetupError(SynthSetupError::Kind::SoundFontLoadFailed, chosen);
}

// Both deleters go through Fluid(), which aborts if the library is not loaded; unique_ptr calls
// them only for non-null pointers, and those exist only once TryFluid succeeded.
void FluidSynth::SettingsDeleter::operator()(fluid_settings_t* settings) const { Fluid().delete_fluid_settings(settings); }
void FluidSynth::SynthDeleter::operator()(fluid_synth_t* synth) const { Fluid().delete_fluid_synth(synth); }

FluidSynth::FluidSynth(double sampleRate, const std::filesystem::path& soundFont, bool oneThread, bool reverb)
    : m_SampleRate(sampleRate)
{
    const std::filesystem::path chosen = soundFont.empty() ? DefaultSoundFont() : soundFont;
    if (chosen.empty()) throw SynthSetupError(SynthSetupError::Kind::NoSoundFontInstalled, {});
    const FluidLibrary* fluid = TryFluid();
    if (!fluid) throw SynthSetupError(SynthSetupError::Kind::SynthFailed, chosen);
    m_Settings.reset(fluid->new_fluid_settings());
    if (!m_Settings) throw SynthSetupError(SynthSetupError::Kind::SynthFailed, chosen);
    // These settings are read when new_fluid_synth creates the synthesizer, so they must come
    // before that call.
    fluid->fluid_settings_setint(m_Settings.get(), "synth.device-id", kGsXgDeviceId);
    fluid->fluid_settings_setnum(m_Settings.get(), "synth.sample-rate", sampleRate);
    // Turning off the threadsafe API removes FluidSynth's locking, which holds only while a single
    // thread calls the synthesizer.
    if (oneThread) fluid->fluid_settings_setint(m_Settings.get(), "synth.threadsafe-api", 0);
    if (!reverb) fluid->fluid_settings_setint(m_Settings.get(), "synth.reverb.active", 0);
    m_Synth.reset(fluid->new_fluid_synth(m_Settings.get()));
    if (!m_Synth) throw SynthSetupError(SynthSetupError::Kind::SynthFailed, chosen);
    std::error_code error;
    // If this throws, members already built are destroyed in reverse order, so the synthesizer
    // goes before its settings, as in the destructor.
    if (!std::filesystem::is_regular_file(chosen, error) || fluid->fluid_synth_sfload(m_Synth.get(), chosen.c_str(), 1) == FLUID_FAILED)
        throw SynthSetupError(SynthSetupError::Kind::SoundFontLoadFailed, chosen);
}

void FluidSynth::LoadOver(const std::filesystem::path& soundFont, int bankOffset)
{
    const FluidLibrary& fluid = Fluid();
    std::error_code error;
    // A reset flag of 0 leaves the channels' presets untouched while loading; the returned font id
    // is what the bank offset applies to.
    const int id = std::filesystem::is_regular_file(soundFont, error) ? fluid.fluid_synth_sfload(m_Synth.get(), soundFont.c_str(), 0)
                                                                      : FLUID_FAILED;
    if (id == FLUID_FAILED) throw SynthSetupError(SynthSetupError::Kind::SoundFontLoadFailed, soundFont);
    fluid.fluid_synth_set_bank_offset(m_Synth.get(), id, bankOffset);
    // The channels chose their presets before this one came, and before its
    // offset: they choose again.
    fluid.fluid_synth_system_reset(m_Synth.get());
}

FluidSynth::~FluidSynth()
{
    // The synthesizer refers to its settings: it goes first.
    m_Synth.reset();
}

void FluidSynth::Apply(std::span<const std::uint8_t> message)
{
    if (message.empty()) return;
    fluid_synth_t* synth = m_Synth.get();
    const FluidLibrary& fluid = Fluid();
    const std::uint8_t status = message[0];
    const int channel = status & 0x0F;
    // Data bytes are masked to 7 bits, and missing ones read as 0: a two-byte 0x90 message
    // therefore acts as a note-off.
    const int data1 = message.size() > 1 ? message[1] & 0x7F : 0;
    const int data2 = message.size() > 2 ? message[2] & 0x7F : 0;
    switch (status & 0xF0) {
    case 0x80: fluid.fluid_synth_noteoff(synth, channel, data1); break;
    case 0x90:
        if (data2 == 0)
            fluid.fluid_synth_noteoff(synth, channel, data1);
        else
            fluid.fluid_synth_noteon(synth, channel, data1, data2);
        break;
    case 0xA0: fluid.fluid_synth_key_pressure(synth, channel, data1, data2); break;
    case 0xB0: fluid.fluid_synth_cc(synth, channel, data1, data2); break;
    case 0xC0: fluid.fluid_synth_program_change(synth, channel, data1); break;
    case 0xD0: fluid.fluid_synth_channel_pressure(synth, channel, data1); break;
    // Fourteen bits, low byte first: 00 40 gives 0x40 << 7 = 8192, the centre.
    case 0xE0: fluid.fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7)); break;
    case 0xF0:
        // FluidSynth wants the bytes between F0 and F7.
        if (status == 0xF0 && message.size() >= 2 && message.back() == 0xF7) {
            const auto* body = reinterpret_cast<const char*>(message.data() + 1);
            fluid.fluid_synth_sysex(synth, body, static_cast<int>(message.size() - 2), nullptr, nullptr, nullptr, 0);
        }
        break;
    default: break;
    }
}

void FluidSynth::Reset() { Fluid().fluid_synth_system_reset(m_Synth.get()); }

void FluidSynth::Write(float* left, float* right, int frames)
{
    // Offset 0 and stride 1 write each channel into its own contiguous buffer.
    Fluid().fluid_synth_write_float(m_Synth.get(), frames, left, 0, 1, right, 0, 1);
    m_Position += frames;
}

}  // namespace tamsel
