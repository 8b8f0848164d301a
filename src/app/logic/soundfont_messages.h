#pragma once

#include <string>

#include "output/builtin_synth.h"

namespace tamsel {
class SettingsStore;
class SongSoundFont;
}  // namespace tamsel

namespace tamsel::app {

class DialogMessageSink;

// The user's words for what the built-in synthesizer reports about its SoundFont.
[[nodiscard]] std::string SoundFontReportText(const SoundFontReport& report);

// The built-in synthesizer as the window runs it: with the SoundFont chosen
// in `settings`, looked up at each activation, or the default one when that
// no longer loads, behind the open song's own SoundFont in `own`; what goes
// wrong is told through `messages`.
[[nodiscard]] BuiltInSynthOptions WindowBuiltInSynth(SettingsStore& settings, DialogMessageSink& messages,
                                                     SongSoundFont* own = nullptr);

}  // namespace tamsel::app
