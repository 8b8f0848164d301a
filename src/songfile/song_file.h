#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/diagnostics.h"
#include "model/midi.h"
#include "model/song_budget.h"
#include "songfile/riff_midi.h"
#include "text/text_encoding.h"

namespace tamsel {

class TemporaryFileWatch;

// The kinds of song file, told apart by their first bytes. An .rmi file
// (RiffMidi) is a Standard MIDI File in a RIFF wrapping.
enum class SongKind { Neither, StandardMidi, Pellomar, RiffMidi };

[[nodiscard]] SongKind DetectSongKind(std::span<const std::uint8_t> firstBytes) noexcept;

// The three texts the window shows for a song, as UTF-16.
struct SongTexts {
    std::u16string title;
    std::u16string copyright;  // an SMF's copyright notice, a Pellomar file's builder
    std::u16string comment;    // Pellomar files only; kept when an SMF follows
    // The title for the playlist, the song view and the player controls: a
    // karaoke file's "@T" line, else the title without an "@T" prefix.
    std::u16string shownTitle;
};

// A file's name as a title falls back to it.
[[nodiscard]] std::u16string DisplayName(const std::filesystem::path& path);

// Decodes an SMF's title and copyright into `texts` as `encoding` (the
// title falling back to `fileName`); the comment is left as it is.
void DecodeSmfTexts(const CMidi& song, std::u16string_view fileName, TextEncoding encoding, SongTexts& texts);

// Loads the file at `path` as the Open command does: an SMF or a Pellomar
// file replaces `song` and sets the texts (the title falling back to the
// file's name); a file of neither kind changes nothing. SMF read faults go
// to `diagnostics`. Throws FileError when the file cannot be opened or read,
// and SongTooLarge when a Pellomar song would take more memory than
// `memoryLimit` (see SongBudget); `song` and `texts` are then left as they were.
// An .rmi file opens as the SMF inside it, read from what its chunks hold
// (lengths past the file's end are reported and cut), its INFO name the
// title where the song has none; a file with no song in it is reported and
// counts as neither kind.
SongKind OpenSongFile(const std::filesystem::path& path, CMidi& song, SongTexts& texts, DiagnosticsSink& diagnostics,
                      std::uint64_t memoryLimit = SongBudget::MachineLimit());

// The texts of an .rmi file's INFO list, decoded; empty where it has none.
struct RiffMidiTexts {
    std::u16string name;
    std::u16string artist;
    std::u16string copyright;
    std::u16string comment;
};

// What a song file brings beside the song.
struct SongExtras {
    // Where in the file an .rmi file keeps the SoundFont made for it (the
    // bytes of an .sf2 file), when it has a sound one.
    std::optional<ByteRange> embeddedSoundFont;
    // How far up that SoundFont's banks sit over the chosen SoundFont's.
    int embeddedBankOffset = kDefaultEmbeddedBankOffset;
    RiffMidiTexts riffTexts;
    // What an .rmi file says the song's own texts are in (MENC); empty: not said.
    std::string songTextEncoding;
};

// The same, telling also of `extras`.
SongKind OpenSongFile(const std::filesystem::path& path, CMidi& song, SongTexts& texts, DiagnosticsSink& diagnostics,
                      SongExtras& extras, std::uint64_t memoryLimit = SongBudget::MachineLimit());

// The same for a file's whole contents already in memory; `fileName` (name
// and extension, no folder) is the title's fallback.
SongKind LoadSongBytes(std::span<const std::uint8_t> bytes, std::u16string_view fileName, CMidi& song, SongTexts& texts,
                       DiagnosticsSink& diagnostics, std::uint64_t memoryLimit = SongBudget::MachineLimit());
SongKind LoadSongBytes(std::span<const std::uint8_t> bytes, std::u16string_view fileName, CMidi& song, SongTexts& texts,
                       DiagnosticsSink& diagnostics, SongExtras& extras,
                       std::uint64_t memoryLimit = SongBudget::MachineLimit());

// Writes `song` to `path` as a Standard MIDI File, atomically: a failed
// write leaves any existing file as it was. Throws FileError. `watch`, when
// given, hears of the temporary file (see AtomicFileWriter).
void SaveStandardMidiFile(const CMidi& song, const std::filesystem::path& path, TemporaryFileWatch* watch = nullptr);

}  // namespace tamsel
