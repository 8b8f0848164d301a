#pragma once

#include <filesystem>
#include <optional>

#include "app/logic/user_dialogs.h"
#include "playback/timed_song.h"
#include "playback/transport.h"
#include "songfile/song_file.h"

namespace tamsel {
class SettingsStore;
}

namespace tamsel::app {

// What the audio-file and SoundFont choosers are asked for. The audio file
// is offered in the song's folder under the song's name; before any song is
// opened (`song` empty), as "NoTitle" where the last chooser was left.
[[nodiscard]] FileChooserRequest AudioFileChooserRequest(const std::filesystem::path& song);
[[nodiscard]] FileChooserRequest SoundFontChooserRequest();

// The SoundFont chosen in the user's settings; empty: the system's default.
[[nodiscard]] std::filesystem::path ChosenSoundFont(SettingsStore& settings);

// The playback settings an export renders with, as the options dialog lists them.
[[nodiscard]] std::string HeardSettingsText(const TransportSettings& heard);

// Renders `timed`, opened from `songPath` (empty for none) with `extras`, to an audio file
// the user names, with the sample rate and bits the user chooses (remembered
// for the next export), as it is heard (`heard`: speed, key, volume and the
// channels left out) unless the user asks for it as written (remembered too), streamed to the file on a worker thread behind a
// progress box that shows the audio's length and has Cancel. A file the
// disk cannot hold is refused before it starts; a cancelled render leaves no
// file. A song that marks its own loop (`songLoop`) plays through it as often
// as the user asks and then fades out, as game-music players render it.
// The SoundFont the song brings plays it where the settings allow, as it
// does when the song plays. Throws FileError when the file cannot be written.
void ExportAudio(const TimedSong& timed, const std::filesystem::path& songPath, const SongExtras& extras, const TransportSettings& heard,
                 UserDialogs& dialogs, SettingsStore& settings, const std::optional<LoopRange>& songLoop = std::nullopt);

// Lets the user choose a SoundFont and keeps it in the settings when it
// loads; otherwise says why and keeps the one in use. True when it changed.
bool ChooseSoundFont(UserDialogs& dialogs, SettingsStore& settings);
// Goes back to the system's default SoundFont; true when it changed.
bool UseDefaultSoundFont(UserDialogs& dialogs, SettingsStore& settings);

}  // namespace tamsel::app
