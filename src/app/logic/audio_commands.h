#pragma once

#include <filesystem>

#include "app/logic/user_dialogs.h"
#include "model/midi.h"

namespace tamsel {
class SettingsStore;
}

namespace tamsel::app {

// What the audio-file and SoundFont choosers are asked for.
[[nodiscard]] FileChooserRequest AudioFileChooserRequest();
[[nodiscard]] FileChooserRequest SoundFontChooserRequest();

// The SoundFont chosen in the user's settings; empty: the system's default.
[[nodiscard]] std::filesystem::path ChosenSoundFont(SettingsStore& settings);

// Renders `song` to an audio file the user names, with the sample rate and
// bits the user chooses (remembered for the next export), on a worker thread
// behind a progress box with Cancel; a cancelled render leaves no file. Throws
// FileError when the file cannot be written.
void ExportAudio(const CMidi& song, UserDialogs& dialogs, SettingsStore& settings);

// Lets the user choose a SoundFont and keeps it in the settings when it
// loads; otherwise says why and keeps the one in use. True when it changed.
bool ChooseSoundFont(UserDialogs& dialogs, SettingsStore& settings);
// Goes back to the system's default SoundFont; true when it changed.
bool UseDefaultSoundFont(UserDialogs& dialogs, SettingsStore& settings);

}  // namespace tamsel::app
