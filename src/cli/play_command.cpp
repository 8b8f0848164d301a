#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/core_texts.h"
#include "cli/load_song.h"
#include "cli/play_controls.h"
#include "cli/play_options.h"
#include "cli/play_list.h"
#include "cli/play_signals.h"
#include "cli/song_loop.h"
#include "cli/soundfont_messages.h"
#include "cli/terminal_keys.h"
#include "cli/shown_name.h"
#include "io/file.h"
#include "output/fluid_synth_setup.h"
#include "playback/play_file_name.h"
#include "playback/playback_engine.h"
#include "playback/system_synthesizer.h"
#include "playback/timed_song.h"
#include "songfile/song_file.h"
#include "songfile/song_soundfont.h"

namespace tamsel::cli {

namespace {

// Messages are held while the song is still loading: a song that fails to
// load says so alone, without what setting up the port had to say.
struct PrintedMessages final : MessageSink {
    void Warn(EngineMessage message) override
    {
        // The SoundFont's message has said why the built-in synthesizer did
        // not start; the general one would send the user looking elsewhere.
        if (std::exchange(soundFontSaidWhy, false) && message == EngineMessage::PortActivationFailed) return;
        Say(EngineMessageText(message));
    }
    void Say(std::string_view text)
    {
        ++count;
        if (holding)
            held.emplace_back(text);
        else
            Print(text);
    }
    void Release()
    {
        holding = false;
        for (const std::string& text : held) Print(text);
        held.clear();
    }
    static void Print(std::string_view text) { std::fprintf(stderr, "\ntamsel-cli: %.*s\n", static_cast<int>(text.size()), text.data()); }
    void SoundFont(const SoundFontReport& report)
    {
        Say(SoundFontReportText(report));
        // The song's own failing, the chosen one plays: nothing has failed yet.
        if (report.kind == SoundFontReport::Kind::SongsOwnFailed) return;
        soundFontSaidWhy = soundFontFailed = report.kind != SoundFontReport::Kind::FellBackToDefault;
    }
    int count = 0;
    bool holding = true;
    std::vector<std::string> held;
    bool soundFontSaidWhy = false;
    bool soundFontFailed = false;
};

// Pauses for a Ctrl-Z and stops the process, the terminal given back its
// modes; goes on where it was once the shell continues it.
void Suspend(PlaybackEngine& engine, PlaySignals& signals, std::optional<TerminalKeys>& keys)
{
    const bool wasPlaying = !engine.IsPaused();
    if (wasPlaying) {
        engine.Pause();
        // The silence goes out on the port's own thread (JACK's cycle, ALSA's
        // queue), which stops with the process: it is given a moment first.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (keys) keys->GiveBack();
    signals.StopProcess();
    if (keys) keys->Take();
    if (wasPlaying) engine.Resume();
}

bool OnBuiltInSynth(const PlaybackEngine& engine)
{
    const auto ports = engine.PortDescriptions();
    return engine.PortIndex() >= 0 && static_cast<std::size_t>(engine.PortIndex()) < ports.size() &&
           ports[static_cast<std::size_t>(engine.PortIndex())] == kBuiltInSynthName;
}

// How one song's turn ended.
enum class TurnEnd { Played, Next, Previous, Quit };

struct Turn {
    TurnEnd end = TurnEnd::Played;
    std::chrono::nanoseconds reached{0};
};

// Plays the song the engine holds until it ends or a key or signal ends its
// turn, keeping the status line (`place` says which song of a list it is).
Turn PlayTurn(PlaybackEngine& engine, PlaySignals& signals, std::optional<TerminalKeys>& keys, const std::string& place,
              bool& shown)
{
    // A job in the background leaves the terminal alone: no status line,
    // no keys; it looks again whenever the shell continues it.
    const bool outputIsTerminal = isatty(STDOUT_FILENO) != 0;
    const auto total = engine.Length();
    Turn turn{TurnEnd::Played, total};
    while (engine.IsPlaying()) {
        if (const auto position = engine.Position()) turn.reached = position->time;
        if (outputIsTerminal && InForeground(STDOUT_FILENO)) {
            std::printf("\r%s \x1b[K",
                        (keys && keys->Taken() ? StatusLine(engine, place) : place + Clock(turn.reached) + " / " + Clock(total)).c_str());
            std::fflush(stdout);
            shown = true;
        }
        // Looked at often, so that the next song of a list follows the one
        // that has rung out at once.
        constexpr auto kLook = std::chrono::milliseconds(20);
        const bool readKeys = keys && keys->Taken();
        if (readKeys) {
            const std::optional<PlayKey> key = keys->Read(kLook);
            if (key == PlayKey::Quit) return {TurnEnd::Quit, turn.reached};
            if (key == PlayKey::NextSong) return {TurnEnd::Next, turn.reached};
            if (key == PlayKey::PreviousSong) return {TurnEnd::Previous, turn.reached};
            if (key) ApplyKey(engine, *key);
        }
        const std::optional<PlaySignal> signal = signals.Wait(readKeys ? std::chrono::milliseconds(0) : kLook);
        if (signal == PlaySignal::Stop) return {TurnEnd::Quit, turn.reached};
        if (signal == PlaySignal::Suspend) Suspend(engine, signals, keys);
        if (signal == PlaySignal::Continue && keys) keys->Take();
    }
    turn.reached = total;
    return turn;
}

}  // namespace

int RunPlay(std::span<const std::string_view> args)
{
    int exitStatus = kExitOk;
    const std::optional<PlayOptions> parsed = ReadPlayOptions(args, exitStatus);
    if (!parsed) return exitStatus;
    // A SoundFont named for this run must be one; the one chosen in the
    // settings is tried only when the built-in synthesizer starts.
    if (!parsed->soundFont.empty()) {
        try {
            CheckSoundFont(parsed->soundFont);
        } catch (const SynthSetupError& error) {
            std::fprintf(stderr, "tamsel-cli: %s\n", SoundFontProblemText(error).c_str());
            return kExitNothingWritten;
        }
    }
    // One song alone plays as it always has: a song that cannot be read ends
    // the run. In a list such a song is passed over.
    const bool oneSong = parsed->files.size() == 1 && !NamesSeveralSongs(parsed->files.front());
    bool faulty = false;
    Playlist list = PlaylistFromArguments(parsed->files, faulty);
    if (list.Empty()) {
        std::fputs("tamsel-cli: no song to play\n", stderr);
        return kExitNothingWritten;
    }
    if (parsed->transport.repeat) list.SetRepeat(RepeatMode::WholeList);
    if (parsed->shuffle) list.SetShuffle(true, std::random_device{}());

    // Blocked before any thread starts: the threads inherit the mask.
    PlaySignals signals;
    PrintedMessages messages;
    // The song whose turn comes, read when the list asks whether it can play.
    std::optional<LoadedSong> loaded;
    std::filesystem::path loadedFrom;
    const PlayableEntry playable = [&](std::size_t index) {
        loadedFrom = list.Entries()[index].path;
        loaded = LoadSong(loadedFrom, oneSong ? "" : "; passed over", SoundFontFaults::Kept);
        if (!loaded) faulty = true;
        return loaded.has_value();
    };
    std::future<std::optional<std::size_t>> starting;

    // The SoundFont a song brings plays it on the built-in synthesizer; the
    // same one stays loaded from song to song.
    const SoundFontChoice soundFonts = ChooseSoundFont(parsed->soundFont);
    const bool ownPlays = soundFonts.songsOwnPlays;
    SongSoundFont own;
    bool ownTaken = false;
    // The song's own SoundFont that did not load: said once, and not named as the one playing.
    std::filesystem::path ownFailed;
    const auto takeOwn = [&](const SongExtras& extras) {
        std::optional<FileError> copyFailed;
        const bool changed = own.Take(loadedFrom, extras, ownPlays, copyFailed);
        if (copyFailed) {
            messages.Say(ShownError(*copyFailed) + "; playing on the chosen SoundFont");
            faulty = true;
        }
        return changed;
    };
    BuiltInSynthOptions builtIn = BuiltInSynthFor(soundFonts, [&](const SoundFontReport& report) {
        if (report.kind != SoundFontReport::Kind::SongsOwnFailed) {
            messages.SoundFont(report);
            return;
        }
        ownFailed = report.soundFont;
        faulty = true;
        if (own.Embedded())
            messages.Say("the SoundFont inside " + ShownName(loadedFrom) + " does not load; playing on the chosen SoundFont");
        else
            messages.Say("cannot load the SoundFont " + ShownName(report.soundFont) + " beside the song; playing on the chosen SoundFont");
    });
    builtIn.songSoundFont = [&] {
        // The built-in synthesizer starts once the first song is read, on its SoundFont.
        if (!std::exchange(ownTaken, true) && starting.valid()) {
            starting.wait();
            if (loaded) takeOwn(loaded->extras);
        }
        std::filesystem::path path = own.Ready();
        return SongSoundFontToLoad{std::move(path), own.Embedded(), own.BankOffset()};
    };
    const auto synthesizer = MakeSystemSynthesizer(std::move(builtIn));
    PlaybackEngine engine(*synthesizer, messages);
    // The song loads while the output is set up: a JACK client and its port
    // listing, or the built-in synthesizer, take tens of milliseconds or more.
    starting = std::async(std::launch::async, [&] { return list.Start(playable); });
    // Only the port that will play is opened: the built-in synthesizer takes
    // a while to start, and a port given by number has no need of it.
    if (parsed->port)
        engine.SetUpWith(parsed->port);
    else
        engine.SetUp();
    std::optional<std::size_t> current = starting.get();
    if (!current) return kExitNothingWritten;
    // Like a song that fails to load, a start past the end or a port that
    // is not there is said alone.
    const auto firstLength = TimedSong::LengthOf(loaded->song);
    if (parsed->from > std::chrono::nanoseconds(0) && parsed->from >= firstLength)
        return Refuse(kPlayRules, "--from " + parsed->fromAsGiven + ": the song ends before that, at " + Clock(firstLength));
    if (oneSong && parsed->loop && parsed->loop->from >= firstLength)
        return Refuse(kPlayRules, "--loop " + parsed->loopAsGiven + ": the song ends before that, at " + Clock(firstLength));
    if (parsed->port && *parsed->port >= static_cast<int>(engine.PortDescriptions().size()))
        return Refuse(kPlayRules, "--port " + std::to_string(*parsed->port) + ": there is no such port (see 'tamsel-cli ports')");
    messages.Release();
    if (!engine.PortActive()) {
        if (messages.soundFontFailed) return kExitNothingWritten;
        std::fputs("tamsel-cli: no sound source can play here (see 'tamsel-cli ports'); nothing played\n", stderr);
        return kExitNothingWritten;
    }
    // A song alone repeats seamlessly; a list starts its next song.
    TransportSettings transport = parsed->transport;
    transport.repeat = transport.repeat && list.Size() == 1;
    engine.SetTransport(transport);

    // Where the song's folder cannot take the file, it goes where the window puts it.
    engine.SetPlayFileFallback(PlayFileFallbackFolder());
    try {
        std::optional<TerminalKeys> keys = TerminalKeys::Open();
        if (keys) keys->Take();
        const bool outputIsTerminal = isatty(STDOUT_FILENO) != 0;
        std::chrono::nanoseconds from = parsed->from;
        std::string shownSoundFont;
        // The song the engine already plays, having followed the one before without a gap.
        bool followed = false;
        while (current) {
            const LoadedSong song = std::move(*loaded);
            loaded.reset();
            faulty = faulty || song.hadFaults;
            const std::filesystem::path& path = list.Entries()[*current].path;
            // A song's own banks matter only on the built-in synthesizer: a MIDI port hears nothing of them.
            const bool onSynth = OnBuiltInSynth(engine);
            if (onSynth && takeOwn(song.extras)) engine.ReattachPort();
            own.Loaded();
            if (onSynth) {
                for (const Diagnostic& fault : song.soundFontFaults) SayReadFault(path, fault);
                faulty = faulty || !song.soundFontFaults.empty();
            }
            if (!std::exchange(followed, false)) {
                const int messagesBefore = messages.count;
                engine.OnPlayFrom(song.song, PlayFileFor(path), std::exchange(from, std::chrono::nanoseconds(0)));
                if (engine.State() != PlaybackState::Playing && messages.count > messagesBefore) {
                    engine.TearDown();
                    return kExitNothingWritten;
                }
            }
            // A song repeated alone loops between its own loop points, when it has them.
            std::optional<LoopRange> loop = parsed->loop;
            if (!loop && transport.repeat) loop = SongLoopPoints(song.song, path, faulty);
            engine.SetLoop(loop);
            // A song that ends has the next one read now and readied to follow
            // it without a gap, unless that one needs another SoundFont loaded.
            // The list past this song is read once: a song that cannot play is said once.
            std::optional<Playlist> after;
            std::optional<std::size_t> following;
            bool readied = false;
            if (!loop) {
                after = list;
                following = after->AtSongEnd(playable);
                if (following && loaded && (!onSynth || !own.WouldChange(after->Entries()[*following].path, loaded->extras, ownPlays))) {
                    engine.OnPlayNext(loaded->song, PlayFileFor(after->Entries()[*following].path));
                    readied = engine.NextReadied();
                }
            }
            const bool visible = !outputIsTerminal || InForeground(STDOUT_FILENO);
            // Which SoundFont plays, when the song brings its own; said as it changes.
            const std::string soundFont = own.Path().empty() || !onSynth || own.Path() == ownFailed ? std::string()
                                          : own.Embedded()                            ? "the one inside " + ShownName(path.filename())
                                                                                      : ShownName(own.Path());
            if (soundFont != std::exchange(shownSoundFont, soundFont) && !soundFont.empty() && visible)
                std::printf("SoundFont: %s\n", soundFont.c_str());
            std::string place;
            if (list.Size() > 1) {
                place = std::to_string(*current + 1) + "/" + std::to_string(list.Size()) + "  ";
                if (visible) std::printf("%s%s\n", place.c_str(), ShownName(path.filename()).c_str());
            }
            bool shown = false;
            const Turn turn = PlayTurn(engine, signals, keys, place, shown);
            const auto total = engine.Length();
            followed = turn.end == TurnEnd::Played && readied && engine.FollowNext();
            // A song the user skips plays on while the next one loads, which then replaces it at once.
            if (!followed && turn.end != TurnEnd::Next && turn.end != TurnEnd::Previous) engine.OnStop();
            if (!outputIsTerminal || InForeground(STDOUT_FILENO))
                std::printf("%s%s%s / %s%s\n", shown ? "\r\x1b[K" : "", place.c_str(), Clock(turn.reached).c_str(), Clock(total).c_str(),
                            turn.end == TurnEnd::Quit ? "  (stopped)" : "");
            std::fflush(stdout);
            switch (turn.end) {
            case TurnEnd::Quit: current.reset(); break;
            case TurnEnd::Played:
                if (after) {
                    list = std::move(*after);
                    current = following;
                } else {
                    current = list.AtSongEnd(playable);
                }
                break;
            case TurnEnd::Next: current = list.SkipForward(playable); break;
            case TurnEnd::Previous: current = list.SkipBack(turn.reached, playable); break;
            }
            if (!current) engine.OnStop();
        }
        if (keys) keys->GiveBack();
        engine.TearDown();
    } catch (const FileError& error) {
        std::fprintf(stderr, "\ntamsel-cli: %s\n", ShownError(error).c_str());
        try {
            engine.TearDown();
        } catch (const FileError&) {
        }
        return kExitNothingWritten;
    }
    return faulty ? kExitWrittenWithFaults : kExitOk;
}

}  // namespace tamsel::cli
