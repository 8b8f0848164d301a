#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "model/midi.h"
#include "songfile/song_file.h"

namespace tamsel::cli {

struct LoadedSong {
    CMidi song{1, 480};
    SongTexts texts;
    SongKind kind = SongKind::Neither;
    SongExtras extras;
    bool hadFaults = false;
    // With SoundFontFaults::Kept: what the file says of its own banks, which
    // matters only where it plays on the built-in synthesizer.
    std::vector<Diagnostic> soundFontFaults;
};

enum class SoundFontFaults { Said, Kept };

// Opens `input` as the window's Open command does, printing its read faults
// as warnings (those of the file's own banks kept aside when asked). When
// there is no song to use (unreadable, or of neither kind) it says why,
// ending the line with `consequence` (e.g. "; nothing written"), and returns
// nothing.
[[nodiscard]] std::optional<LoadedSong> LoadSong(const std::filesystem::path& input, std::string_view consequence = {},
                                                 SoundFontFaults soundFontFaults = SoundFontFaults::Said);

// Prints one read fault of `input` as a warning.
void SayReadFault(const std::filesystem::path& input, const Diagnostic& fault);

// The SoundFonts a command plays on, from --soundfont and the user's
// settings, which are read once for it.
struct SoundFontChoice {
    // --soundfont, which must load; empty when not given.
    std::filesystem::path given;
    // `given`, else the one chosen in the settings, else empty for the
    // system's default one.
    std::filesystem::path soundFont;
    // Whether a song's own SoundFont (beside it, or inside an .rmi file)
    // plays it: as the settings say, unless --soundfont named one.
    bool songsOwnPlays = false;
};
[[nodiscard]] SoundFontChoice ChooseSoundFont(const std::filesystem::path& given);

}  // namespace tamsel::cli
