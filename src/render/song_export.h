#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

#include "io/file.h"
#include "output/fluid_synth_setup.h"
#include "playback/timed_song.h"
#include "playback/transport.h"
#include "render/audio_file.h"
#include "render/song_render.h"
#include "songfile/song_file.h"
#include "songfile/song_soundfont.h"

namespace tamsel {

// Where an export writes, and how.
struct ExportTarget {
    std::filesystem::path file;
    AudioFormat format = AudioFormat::Wav16;  // its bits included
    int sampleRate = 44100;
    // The song's loop, its passes and fade; none: the song once and its sound dying away.
    std::optional<RenderLoop> loop{};
};

// Which SoundFont an export plays on: where `songsOwn` allows, the one the
// song brings beside its file in place of `chosen`, or the one inside its
// .rmi file over `chosen` at the file's bank offset; else `chosen` alone.
struct ExportSoundFonts {
    std::filesystem::path chosen;  // empty: the system's default
    // False: the default stands in for a chosen one that does not load.
    bool chosenMustLoad = false;
    bool songsOwn = false;
    std::filesystem::path songFile;  // where the song was read from
    SongExtras extras;               // what that file holds besides the song
};

// What an export tells on its way, for the caller to word.
struct ExportNote {
    enum class Kind {
        ChosenSoundFontFails,   // `soundFont`, the chosen one, does not load: the default plays
        OwnSoundFontNotCopied,  // the one inside the song cannot be copied out (`copyError`): the chosen one plays
        OwnSoundFontPlays,      // `soundFont`, the song's own (`embedded`: inside its file), has loaded
        OwnSoundFontFails,      // `soundFont`, the song's own, does not load: the chosen one plays
    };
    Kind kind{};
    std::filesystem::path soundFont{};
    bool embedded = false;
    std::optional<FileError> copyError{};
};

// One export of a song to an audio file, as `tamsel-cli render` and the
// window's export make it: the SoundFont is chosen and the room checked
// when it is made, on the caller's thread; Run renders, on any thread.
class SongExport {
public:
    using Notes = std::function<void(const ExportNote&)>;

    // Chooses the SoundFont, telling `notes` of each choice and fallback.
    // Throws SynthSetupError when none can play: the chosen one must load
    // and does not, or no default is installed.
    SongExport(const TimedSong& song, const TransportSettings& transport, ExportTarget target, ExportSoundFonts soundFonts,
               Notes notes = {});

    // Sets the target's loop after the SoundFont is chosen, for a caller
    // that says which SoundFont plays before it reads the song's loop.
    void SetLoop(std::optional<RenderLoop> loop)
    {
        m_Target.loop = loop;
        m_Settings.loop = std::move(loop);
    }

    [[nodiscard]] const ExportTarget& Target() const noexcept { return m_Target; }
    [[nodiscard]] const RenderSettings& Settings() const noexcept { return m_Settings; }
    // The frames the song takes (its passes and fade, when looped), and the
    // most written, its tail included.
    [[nodiscard]] std::int64_t SongFrames() const;
    [[nodiscard]] std::int64_t MostFrames() const;
    // The largest the file can grow; nothing where its size depends on the sound.
    [[nodiscard]] std::optional<std::uint64_t> LargestFileSize() const;
    // Nothing when the target's filesystem can hold the largest file.
    [[nodiscard]] std::optional<AudioRoomShortfall> CheckRoom() const;

    // Renders into the target, which appears only whole: cancelled through
    // `stop`, or failed, it is left as it was. The song's own SoundFont is
    // told to `notes` once the synthesizer has loaded it, before the first
    // progress; one that fails to load here gives way to the chosen one.
    // Throws SynthSetupError, FileError, and what `progress` throws.
    RenderOutcome Run(const std::function<void(const RenderProgress&)>& progress = {}, std::stop_token stop = {},
                      TemporaryFileWatch* watch = nullptr);

    // Whether the song brought a SoundFont that did not play: it could not be
    // copied out of its file, or did not load.
    [[nodiscard]] bool OwnSoundFontFailed() const noexcept { return m_OwnFailed; }

private:
    void Note(const ExportNote& note) const
    {
        if (m_Notes) m_Notes(note);
    }
    void OwnDoesNotLoad();
    [[nodiscard]] bool OwnAtFault(const SynthSetupError& error) const;

    const TimedSong& m_Song;
    ExportTarget m_Target;
    RenderSettings m_Settings;
    Notes m_Notes;
    std::filesystem::path m_Chosen;  // what plays when the song's own does not load
    // Holds the copy of an embedded SoundFont until the synthesizer has loaded it.
    SongSoundFont m_Own;
    bool m_OwnFailed = false;
};

}  // namespace tamsel
