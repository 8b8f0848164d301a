#include "render/song_export.h"

#include <utility>

#include "playback/fluid_synth_setup.h"

namespace tamsel {

SongExport::SongExport(const TimedSong& song, const TransportSettings& transport, ExportTarget target, ExportSoundFonts soundFonts,
                       Notes notes)
    : m_Song(song), m_Target(std::move(target)), m_Notes(std::move(notes))
{
    m_Settings.sampleRate = m_Target.sampleRate;
    m_Settings.transport = transport;
    m_Settings.loop = m_Target.loop;
    m_Settings.soundFont = soundFonts.chosen;
    try {
        CheckSoundFont(m_Settings.soundFont);
    } catch (const SynthSetupError&) {
        if (soundFonts.chosenMustLoad || m_Settings.soundFont.empty()) throw;
        Note({.kind = ExportNote::Kind::ChosenSoundFontFails, .soundFont = m_Settings.soundFont});
        m_Settings.soundFont.clear();
        CheckSoundFont(m_Settings.soundFont);
    }
    m_Chosen = m_Settings.soundFont;

    std::optional<FileError> copyFailed;
    m_Own.Take(soundFonts.songFile, soundFonts.extras, soundFonts.songsOwn, copyFailed);
    if (copyFailed) Note({.kind = ExportNote::Kind::OwnSoundFontNotCopied, .copyError = std::move(copyFailed)});
    if (m_Own.Path().empty()) return;
    try {
        CheckSoundFont(m_Own.Path());
        m_Settings.soundFont = m_Own.Path();
        Note({.kind = ExportNote::Kind::OwnSoundFontPlays, .soundFont = m_Own.Path(), .embedded = m_Own.Embedded()});
    } catch (const SynthSetupError&) {
        Note({.kind = ExportNote::Kind::OwnSoundFontFails, .soundFont = m_Own.Path(), .embedded = m_Own.Embedded()});
    }
}

std::int64_t SongExport::SongFrames() const
{
    return tamsel::SongFrames(m_Song, m_Settings);
}

std::int64_t SongExport::MostFrames() const
{
    return MostFramesRendered(m_Song, m_Settings);
}

std::optional<std::uint64_t> SongExport::LargestFileSize() const
{
    return LargestAudioFileSize(m_Target.format, MostFrames());
}

std::optional<AudioRoomShortfall> SongExport::CheckRoom() const
{
    return CheckRoomForAudio(m_Target.file, m_Target.format, MostFrames());
}

RenderOutcome SongExport::Run(const std::function<void(const RenderProgress&)>& progress, std::stop_token stop,
                              TemporaryFileWatch* watch)
{
    AudioFileWriter writer(m_Target.file, m_Target.format, m_Settings.sampleRate, MostFrames(), watch);
    RenderOutcome outcome;
    try {
        outcome = RenderSong(m_Song, m_Settings, writer, progress, stop);
    } catch (const SynthSetupError& error) {
        // The header looked right but the whole does not load; nothing is
        // written before the synthesizer has loaded its SoundFont.
        if (m_Settings.soundFont == m_Chosen || error.Which() != SynthSetupError::Kind::SoundFontLoadFailed) throw;
        Note({.kind = ExportNote::Kind::OwnSoundFontFails, .soundFont = m_Own.Path(), .embedded = m_Own.Embedded()});
        m_Settings.soundFont = m_Chosen;
        outcome = RenderSong(m_Song, m_Settings, writer, progress, stop);
    }
    // Without Commit the writer leaves nothing behind.
    if (outcome == RenderOutcome::Finished && !stop.stop_requested()) writer.Commit();
    return outcome;
}

}  // namespace tamsel
