#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "cli/load_song.h"
#include "output/builtin_synth.h"
#include "output/fluid_synth_setup.h"

namespace tamsel::cli {

// The user's words for why a SoundFont cannot be used, and for what the
// built-in synthesizer reports about its SoundFont.
[[nodiscard]] std::string SoundFontProblemText(const SynthSetupError& error);
[[nodiscard]] std::string SoundFontReportText(const SoundFontReport& report);

// The built-in synthesizer for a command: with --soundfont, which must load,
// or else the SoundFont chosen in the user's settings, with the default one
// standing in when that no longer loads; reports go to `report`.
[[nodiscard]] BuiltInSynthOptions BuiltInSynthFor(const SoundFontChoice& choice,
                                                  std::function<void(const SoundFontReport&)> report);

}  // namespace tamsel::cli
