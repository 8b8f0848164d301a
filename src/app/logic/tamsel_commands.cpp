/*
 * Implements the main window's commands: opening songs into the playlist, taking a loaded song and
 * its texts in as the window's own, choosing a text encoding, saving, playing, stopping, the port
 * and SoundFont choices, and teardown. Most commands run inside Guarded, which does nothing after
 * teardown and shows errors in dialogs, and most of them stop playback first, which also drops any
 * song readied to follow. LoadSong reads into fresh values, and only Adopt replaces the window's
 * song, so a read that fails leaves the previous song in place. DialogMessageSink turns engine
 * messages and SoundFont reports into warnings and holds back one redundant activation failure.
 */
#include "app/logic/tamsel_commands.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


#include "app/logic/file_error_text.h"
#include "app/logic/tamsel_commands_guard.h"
#include "app/logic/audio_commands.h"
#include "app/logic/core_texts.h"
#include "app/logic/file_filters.h"
#include "app/logic/soundfont_messages.h"
#include "app/logic/ui_texts.h"
#include "io/file.h"
#include "io/file_url.h"
#include "model/diagnostics.h"
#include "playback/play_file_name.h"
#include "playback/playback_engine.h"
#include "playlist/song_folder.h"
#include "settings/text_encoding_choices.h"
#include "songfile/song_file.h"
#include "text/unicode.h"

namespace tamsel::app {

namespace {

// Keeps each distinct fault text once, in the order met.
class DistinctFaults final : public DiagnosticsSink {
public:
    void Report(const Diagnostic& diagnostic) override
    {
        // Two diagnostics with the same fault text give only one warning; the search is linear
        // over the texts kept so far.
        const std::string_view text = ReadFaultText(diagnostic.fault);
        if (std::find(m_Texts.begin(), m_Texts.end(), text) == m_Texts.end()) m_Texts.push_back(text);
    }
    [[nodiscard]] const std::vector<std::string_view>& Texts() const noexcept { return m_Texts; }

private:
    // These are views of the texts ReadFaultText returns, not copies.
    std::vector<std::string_view> m_Texts;
};

// A file that could not be opened or created at all, as opposed to one that
// failed part-way through.
bool IsOpenFailure(const FileError& error)
{
    // Only these two operations become the plain "could not open" warning in LoadSong and
    // OnSaveSmf; any other file error is rethrown to the caller.
    return error.Operation() == FileOperation::Open || error.Operation() == FileOperation::Create;
}

}  // namespace

// m_OwnSettings is declared before m_Settings, and m_OwnSoundFont before m_SongSoundFonts, so each
// optional already exists when the reference or member that may use it is initialised. Reordering
// these fields would bind to an empty optional.
TamselCommands::TamselCommands(PlaybackEngine& engine, UserDialogs& dialogs, SongView& view,
                               std::filesystem::path fallbackFolder, SettingsStore* settings, SongSoundFont* ownSoundFont)
    : m_Engine(engine),
      m_Dialogs(dialogs),
      m_View(view),
      m_OwnSettings(settings ? std::nullopt : std::make_optional<SettingsStore>()),
      m_Settings(settings ? *settings : *m_OwnSettings),
      m_OwnSoundFont(ownSoundFont ? std::nullopt : std::make_optional<SongSoundFont>()),
      m_SongSoundFonts(engine, dialogs, m_Settings, ownSoundFont ? *ownSoundFont : *m_OwnSoundFont),
      m_PlayFile(kInitialPlayFile)
{
    // A song on read-only media still plays: its playback file goes there instead.
    m_Engine.SetPlayFileFallback(std::move(fallbackFolder));
}

TamselCommands::~TamselCommands()
{
    // TearDown may already have run; a destructor must not throw, so any failure from the engine
    // is swallowed below.
    if (m_TornDown) return;
    m_TornDown = true;
    try {
        m_Engine.TearDown();
    } catch (...) {
        // Nobody is left to tell; the engine has done what it could.
    }
}

std::optional<std::filesystem::path> TamselCommands::WrittenPlayFile() const { return m_Engine.WrittenPlayFile(); }

void TamselCommands::StopPlayback()
{
    // The readied follower is dropped before the engine stops, so it cannot be handed over
    // afterwards.
    m_Following.reset();
    m_Engine.OnStop();
}

void TamselCommands::StartUp()
{
    Guarded([&] { m_Engine.SetUp(); });
}

void TamselCommands::OnOpen()
{
    Guarded([&] {
        // Playback stops before the chooser opens; cancelling, which gives an empty list, keeps
        // the current song but leaves playback stopped.
        StopPlayback();
        const auto paths = m_Dialogs.ChooseFilesToOpen(OpenChooserRequest());
        if (paths.empty()) return;
        OpenFiles(paths);
    });
}

// This is a one-element span over the path, so a single file takes the same route as several.
void TamselCommands::OpenFile(const std::filesystem::path& path) { OpenFiles(std::span(&path, 1)); }

std::optional<std::filesystem::path> TamselCommands::OpenFileUrl(std::string_view url)
{
    FileUrlPath file = PathOfFileUrl(url);
    // Only a URL of another host gets a warning; any other non-local kind returns nothing without
    // a word.
    if (file.kind == FileUrlPath::Kind::OtherHost) {
        // Bytes of the URL that are not UTF-8 show as replacement characters.
        m_Dialogs.ShowWarning(std::string(kOtherMachinesFileText) + "\n" + Utf16ToUtf8(Utf8ToUtf16(url)));
        return std::nullopt;
    }
    if (file.kind != FileUrlPath::Kind::Local) return std::nullopt;
    OpenFile(file.path);
    // The path is moved out only after OpenFile has used it.
    return std::move(file.path);
}

bool TamselCommands::LoadSong(const std::filesystem::path& path)
{
    // The new name stands whatever happens to the file afterwards.
    m_PlayFile = PlayFileFor(path);

    // Load into fresh values so that a file error part-way leaves the song
    // and texts of before; the comment carries over into an SMF.
    CMidi loaded(1, 480);
    SongTexts texts{m_Title, m_CopyRight, m_Comment, m_ShownTitle};
    DistinctFaults faults;
    SongKind kind = SongKind::Neither;
    SongExtras extras;
    try {
        // The kind returned is Neither when the file did not turn out to be a song; the faults met
        // while reading are collected in `faults` rather than thrown.
        kind = OpenSongFile(path, loaded, texts, faults, extras);
    } catch (const FileError& error) {
        // Failures part-way through a read are rethrown so the caller shows the detailed error;
        // only a file that could not be opened gets the short warning.
        if (!IsOpenFailure(error)) throw;
        m_Dialogs.ShowWarning(kOpenFailedText);
        return false;
    } catch (const SongTooLarge&) {
        m_Dialogs.ShowWarning(kSongTooLargeText);
        return false;
    }
    // The fault warnings are shown even when the file did not open as a song.
    for (const std::string_view text : faults.Texts()) m_Dialogs.ShowWarning(text);
    // The view shows the previous song's texts again, and that song stays loaded.
    if (kind == SongKind::Neither) {
        m_View.ShowSongTexts(m_Title, m_CopyRight, m_Comment);
        return false;
    }
    // Adopt described the song in the old list; after ReplaceList, the new one-entry list is made
    // current and described again.
    Adopt(path, std::make_shared<const SharedSong>(std::move(loaded)), std::move(texts), kind, extras);
    ReplaceList(PlaylistFromFiles(std::span(&path, 1)));
    m_List.SetCurrent(0);
    DescribeSongInList();
    return true;
}

void TamselCommands::DescribeSongInList()
{
    // The length is rounded to whole seconds, so 182.6 s is listed as 183 s.
    const auto length = std::chrono::round<std::chrono::seconds>(m_Song->Timeline().Length());
    m_List.Describe(m_SongPath, Utf16ToUtf8(m_ShownTitle), length);
}

void TamselCommands::Adopt(const std::filesystem::path& path, std::shared_ptr<const SharedSong> loaded, SongTexts texts,
                           SongKind kind, const SongExtras& extras)
{
    // LoadSong has set the play file already, but the other callers of Adopt rely on it being set
    // here.
    m_PlayFile = PlayFileFor(path);
    m_SongPath = path;
    m_Song = std::move(loaded);
    m_Kind = kind;
    // A Pellomar song always reads as Automatic; for other songs, the choice saved in the settings
    // for this path applies.
    m_TextEncoding = kind == SongKind::Pellomar ? TextEncoding::Automatic
                                                : TextEncodingChoices::For(m_Settings.Current(), path);
    // Automatic keeps the texts as they were read, while any other encoding decodes them again
    // from the model.
    if (m_TextEncoding != TextEncoding::Automatic) {
        DecodeSmfTexts(m_Song->Model(), DisplayName(path), m_TextEncoding, texts);
    }
    m_Title = std::move(texts.title);
    m_ShownTitle = std::move(texts.shownTitle);
    m_CopyRight = std::move(texts.copyright);
    m_Comment = std::move(texts.comment);
    m_SongSoundFonts.SongOpened(path, extras);
    // A new song clears the A-B loop and turns its looping off.
    m_Section.reset();
    m_SectionLoops = false;
    // The song's own loop marks are read now; a fault in them waits for SayLoopFault.
    const MarkedLoop own = SongLoopOf(m_Song->Model(), m_Song->Timeline());
    m_SongLoop = own.range;
    m_SongLoopFault = own.fault;
    DescribeSongInList();
    m_View.ShowSongTexts(m_Title, m_CopyRight, m_Comment);
}

void TamselCommands::SayLoopFault()
{
    // The exchange clears the fault, so each song warns of it at most once.
    if (const auto fault = std::exchange(m_SongLoopFault, std::nullopt)) m_Dialogs.ShowWarning(LoopPointsFaultText(*fault));
}

void TamselCommands::OnTextEncoding(TextEncoding encoding)
{
    // The choice is ignored for Pellomar songs and before any song has opened.
    if (m_Kind == SongKind::Pellomar || m_SongPath.empty()) return;
    m_TextEncoding = encoding;
    // The new encoding is applied even when saving it fails.
    try {
        UserSettings settings = m_Settings.Current();
        TextEncodingChoices::Choose(settings, m_SongPath, encoding);
        m_Settings.Save(settings);
    } catch (const FileError&) {
        // The texts still show in the chosen encoding; only the choice is not kept.
    }
    SongTexts texts{m_Title, m_CopyRight, m_Comment, m_ShownTitle};
    DecodeSmfTexts(m_Song->Model(), DisplayName(m_SongPath), encoding, texts);
    m_Title = std::move(texts.title);
    m_ShownTitle = std::move(texts.shownTitle);
    m_CopyRight = std::move(texts.copyright);
    DescribeSongInList();
    m_View.ShowSongTexts(m_Title, m_CopyRight, m_Comment);
}

void TamselCommands::OnSaveSmf()
{
    Guarded([&] {
        StopPlayback();
        const auto path = m_Dialogs.ChooseFileToSave(SaveChooserRequest());
        if (!path) return;
        try {
            // Only a file that cannot be created or opened gets the short warning; any other file
            // error goes on to Guarded.
            SaveStandardMidiFile(m_Song->Model(), *path);
        } catch (const FileError& error) {
            if (!IsOpenFailure(error)) throw;
            m_Dialogs.ShowWarning(kOpenFailedText);
        }
    });
}

void TamselCommands::OnPlay()
{
    Guarded([&] {
        StopPlayback();
        // The count goes up before the engine starts, so the transport can tell this play's end
        // from the end of the last one.
        ++m_Plays;
        m_Engine.OnPlay(m_Song->Model(), m_PlayFile, m_Song->Timed());
        // The loop is applied after OnPlay, which has just started the song.
        ApplyLoop();
    });
}

void TamselCommands::OnStop()
{
    Guarded([&] { StopPlayback(); });
}

void TamselCommands::OnPortSetting()
{
    Guarded([&] {
        StopPlayback();
        const int current = m_Engine.PortIndex();
        const auto chosen = m_Dialogs.ChoosePort(m_Engine.PortDescriptions(), current);
        // OK with nothing selected counts as Cancel.
        if (!chosen || *chosen < 0 || *chosen == current) return;
        m_Engine.SwitchPort(*chosen);
    });
}

void TamselCommands::OnExportAudio()
{
    Guarded([&] {
        StopPlayback();
        // Any fault in the song's loop marks is told before the export, which is given m_SongLoop.
        SayLoopFault();
        ExportAudio(*m_Song->Timed(), m_SongPath, m_SongSoundFonts.Extras(), m_Engine.Transport(), m_Dialogs, m_Settings, m_SongLoop);
    });
}

void TamselCommands::OnChooseSoundFont()
{
    Guarded([&] {
        StopPlayback();
        // The port is reattached only when a new SoundFont was actually chosen.
        if (ChooseSoundFont(m_Dialogs, m_Settings)) m_Engine.ReattachPort();
    });
}

void TamselCommands::OnDefaultSoundFont()
{
    Guarded([&] {
        StopPlayback();
        if (UseDefaultSoundFont(m_Dialogs, m_Settings)) m_Engine.ReattachPort();
    });
}

void TamselCommands::OnSongsOwnSoundFont()
{
    // Unlike the other SoundFont commands, this one leaves playback running.
    Guarded([&] { m_SongSoundFonts.OnToggle(); });
}

void TamselCommands::OnExit()
{
    Guarded([&] { StopPlayback(); });
}

void TamselCommands::TearDown()
{
    // The list is saved only on the first TearDown; after that, Guarded returns at once because
    // m_TornDown is set.
    if (!m_TornDown) SaveLastList();
    Guarded([&] {
        m_TornDown = true;
        m_Engine.TearDown();
    });
    m_TornDown = true;
}

void DialogMessageSink::Warn(EngineMessage message)
{
    // The SoundFont's message has said why the built-in synthesizer did not
    // start; the general one would send the user looking for another program.
    if (std::exchange(m_SoundFontSaidWhy, false) && message == EngineMessage::PortActivationFailed) return;
    m_Dialogs.ShowWarning(EngineMessageText(message));
}

void DialogMessageSink::SoundFont(const SoundFontReport& report)
{
    m_Dialogs.ShowWarning(SoundFontReportText(report));
    // The song's own failing, the chosen one plays: nothing has failed yet.
    if (report.kind == SoundFontReport::Kind::SongsOwnFailed) return;
    // A fallback to the default SoundFont clears the flag because playback could still start, so a
    // later activation failure is shown.
    m_SoundFontSaidWhy = report.kind != SoundFontReport::Kind::FellBackToDefault;
}

}  // namespace tamsel::app
