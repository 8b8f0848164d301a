/*
 * Sets up and runs one song export. The constructor fills RenderSettings from the target and picks
 * the SoundFont: a chosen one that fails gives way to the default, then the song's own is laid
 * over it or put in its place, and each fallback goes out through Note. m_Chosen keeps what plays
 * without the song's own, so OwnDoesNotLoad can restore it when a check or a render fails. Run
 * renders through an AudioFileWriter and retries once if the song's own fails to load. It commits
 * only a finished render with no stop requested.
 */
#include "render/song_export.h"

#include <utility>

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
        // If the chosen one must load, or the default itself failed, the error goes on; otherwise
        // the default is checked, and its failure also propagates.
        if (soundFonts.chosenMustLoad || m_Settings.soundFont.empty()) throw;
        Note({.kind = ExportNote::Kind::ChosenSoundFontFails, .soundFont = m_Settings.soundFont});
        m_Settings.soundFont.clear();
        CheckSoundFont(m_Settings.soundFont);
    }
    // Taken after any fallback, so OwnDoesNotLoad returns to the default when the chosen one
    // failed.
    m_Chosen = m_Settings.soundFont;

    std::optional<FileError> copyFailed;
    m_Own.Take(soundFonts.songFile, soundFonts.extras, soundFonts.songsOwn, copyFailed);
    // A copy that fails is noted and marked as failed, but the export goes on with the chosen one.
    if (copyFailed) {
        m_OwnFailed = true;
        Note({.kind = ExportNote::Kind::OwnSoundFontNotCopied, .copyError = std::move(copyFailed)});
    }
    // An empty path means no own SoundFont plays.
    if (m_Own.Path().empty()) return;
    try {
        CheckSoundFont(m_Own.Path());
    } catch (const SynthSetupError&) {
        OwnDoesNotLoad();
        return;
    }
    // An embedded one sits over the chosen one at its bank offset; one beside the file replaces
    // it.
    if (m_Own.Embedded()) {
        m_Settings.soundFontOver = m_Own.Path();
        m_Settings.bankOffset = m_Own.BankOffset();
    } else {
        m_Settings.soundFont = m_Own.Path();
    }
}

void SongExport::OwnDoesNotLoad()
{
    m_OwnFailed = true;
    m_Settings.soundFont = m_Chosen;
    m_Settings.soundFontOver.clear();
    Note({.kind = ExportNote::Kind::OwnSoundFontFails, .soundFont = m_Own.Path(), .embedded = m_Own.Embedded()});
}

bool SongExport::OwnAtFault(const SynthSetupError& error) const
{
    // Only a load failure of the song's own, not yet given up, counts; anything else goes back to
    // the caller.
    if (error.Which() != SynthSetupError::Kind::SoundFontLoadFailed || m_Own.Path().empty() || m_OwnFailed) return false;
    return error.SoundFont() == m_Own.Path();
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
    // The first progress comes once the synthesizer has loaded its SoundFonts.
    bool loaded = false;
    const auto render = [&] {
        return RenderSong(m_Song, m_Settings, writer, [&](const RenderProgress& done) {
            if (!loaded) {
                loaded = true;
                // m_OwnFailed keeps a song's own that was given up from being reported as playing.
                if (!m_Own.Path().empty() && !m_OwnFailed)
                    Note({.kind = ExportNote::Kind::OwnSoundFontPlays, .soundFont = m_Own.Path(), .embedded = m_Own.Embedded()});
                // The synthesizer holds it now: the copy of an embedded one goes.
                m_Own.Loaded();
            }
            if (progress) progress(done);
        }, stop);
    };
    RenderOutcome outcome;
    try {
        outcome = render();
    } catch (const SynthSetupError& error) {
        // The header looked right but the whole does not load; nothing is
        // written before the synthesizer has loaded its SoundFonts.
        if (!OwnAtFault(error)) throw;
        // The retry plays m_Chosen; a second SynthSetupError propagates.
        OwnDoesNotLoad();
        outcome = render();
    }
    // Without Commit the writer leaves nothing behind.
    if (outcome == RenderOutcome::Finished && !stop.stop_requested()) writer.Commit();
    return outcome;
}

}  // namespace tamsel
