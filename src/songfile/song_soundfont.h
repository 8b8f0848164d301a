#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "io/file.h"
#include "songfile/riff_midi.h"
#include "songfile/song_file.h"

namespace tamsel {

// song.sf2 or song.sf3 beside song.mid: the same folder and name, up to the
// extension. Empty when neither is a regular file.
[[nodiscard]] std::filesystem::path SoundFontBeside(const std::filesystem::path& song);

// A copy of the SoundFont an .rmi file embeds, for a synthesizer that loads
// SoundFonts from files: a file only this user may read, unlinked from its
// folder as soon as it is made and reached through this process's open
// descriptor, so that nothing is left behind however the process ends. Gone
// when this goes.
class EmbeddedSoundFontCopy {
public:
    // Copies `range` of `songFile` into $XDG_RUNTIME_DIR, else the temporary
    // folder. Throws FileError.
    EmbeddedSoundFontCopy(const std::filesystem::path& songFile, ByteRange range);
    EmbeddedSoundFontCopy(EmbeddedSoundFontCopy&& other) noexcept;
    EmbeddedSoundFontCopy& operator=(EmbeddedSoundFontCopy&&) = delete;
    EmbeddedSoundFontCopy(const EmbeddedSoundFontCopy&) = delete;
    ~EmbeddedSoundFontCopy();

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return m_Path; }

private:
    std::filesystem::path m_Path;  // /proc/self/fd/N
    int m_Descriptor = -1;
};

// The SoundFont the playing song brings, kept across songs: a SoundFont
// beside the song first, else the one its .rmi file embeds. Says when the
// next song wants another one, so that the same one is never loaded twice.
class SongSoundFont {
public:
    // Takes the song about to play; true when it wants another SoundFont
    // than the song before (the synthesizer must then load it). With
    // `enabled` false, or a song that brings none, it wants the chosen one,
    // as it does when its embedded SoundFont cannot be copied out (said in
    // `copyFailed`).
    bool Take(const std::filesystem::path& songFile, const SongExtras& extras, bool enabled,
              std::optional<FileError>& copyFailed);
    // Whether Take would want another SoundFont for that song; changes nothing.
    [[nodiscard]] bool WouldChange(const std::filesystem::path& songFile, const SongExtras& extras, bool enabled) const;
    // The SoundFont to load; empty for the chosen one.
    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return m_Path; }
    // Whether it is one a song file embeds: it then lies over the chosen
    // one, its banks moved up by BankOffset().
    [[nodiscard]] bool Embedded() const noexcept { return m_Embedded; }
    [[nodiscard]] int BankOffset() const noexcept { return m_BankOffset; }
    // The synthesizer has loaded it: a copy out of a song file goes.
    void Loaded();
    // Path() for a synthesizer about to load it, an embedded one copied out
    // again after Loaded (empty when that fails: the chosen one plays).
    [[nodiscard]] std::filesystem::path Ready();

private:
    std::filesystem::path m_Path;
    std::string m_Identity;  // which SoundFont, in which state of its file
    std::optional<EmbeddedSoundFontCopy> m_Copy;
    bool m_Embedded = false;
    std::filesystem::path m_SongFile;  // of an embedded one
    ByteRange m_Range;
    int m_BankOffset = 0;
};

}  // namespace tamsel
