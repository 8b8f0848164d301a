/*
 * Gives the command line's words about SoundFonts: the reason behind a synthesizer setup error,
 * the text for each report the built-in synthesizer sends, and the options that set that
 * synthesizer up for a chosen SoundFont. Every path passes through ShownName, so that no name can
 * put escape sequences on the terminal.
 */
#include "cli/soundfont_messages.h"

#include "cli/core_texts.h"
#include "cli/load_song.h"
#include "cli/shown_name.h"

namespace tamsel::cli {

namespace {

constexpr const char* kNoSoundFontText =
    "no General MIDI SoundFont is installed (install the package timgm6mb-soundfont or fluid-soundfont-gm)";

// Shared by both texts, so a failed load reads the same wherever it is reported.
std::string CannotLoad(const std::filesystem::path& soundFont)
{
    return "cannot load the SoundFont " + ShownName(soundFont) + " (is it an .sf2 or .sf3 file?)";
}

}  // namespace

std::string SoundFontProblemText(const SynthSetupError& error)
{
    switch (error.Which()) {
    case SynthSetupError::Kind::NoSoundFontInstalled: return kNoSoundFontText;
    case SynthSetupError::Kind::SoundFontLoadFailed: return CannotLoad(error.SoundFont());
    case SynthSetupError::Kind::SynthFailed: break;
    }
    // SynthFailed ends here, and so does any value the switch does not name.
    return "cannot start the FluidSynth synthesizer";
}

std::string SoundFontReportText(const SoundFontReport& report)
{
    switch (report.kind) {
    case SoundFontReport::Kind::FellBackToDefault:
        return "cannot load the SoundFont " + ShownName(report.soundFont) + "; playing on the default SoundFont";
    case SoundFontReport::Kind::LoadFailed: return CannotLoad(report.soundFont);
    case SoundFontReport::Kind::SongsOwnFailed: return CannotLoad(report.soundFont) + "; playing on the chosen SoundFont";
    case SoundFontReport::Kind::NoneInstalled: break;
    }
    // NoneInstalled ends here, with the same text SoundFontProblemText gives when no SoundFont is
    // installed.
    return kNoSoundFontText;
}

BuiltInSynthOptions BuiltInSynthFor(const SoundFontChoice& choice, std::function<void(const SoundFontReport&)> report)
{
    // The default may stand in only when `given` is empty, so a SoundFont named for the command
    // must load or be reported as failed.
    return {.soundFont = choice.soundFont,
            .soundFontSource = {},
            .fallBackToDefault = choice.given.empty(),
            .soundFontReport = std::move(report),
            .portDescription = kBuiltInSynthName};
}

}  // namespace tamsel::cli
