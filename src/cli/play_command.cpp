#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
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
#include "cli/play_signals.h"
#include "cli/soundfont_messages.h"
#include "cli/terminal_keys.h"
#include "io/file.h"
#include "playback/fluid_synth_setup.h"
#include "playback/playback_engine.h"
#include "playback/system_synthesizer.h"
#include "playback/timed_song.h"
#include "songfile/play_file_name.h"
#include "songfile/song_file.h"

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

}  // namespace

int RunPlay(std::span<const std::string_view> args)
{
    int exitStatus = kExitOk;
    const std::optional<PlayOptions> parsed = ReadPlayOptions(args, exitStatus);
    if (!parsed) return exitStatus;
    const std::filesystem::path input = parsed->file;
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

    // Blocked before any thread starts: the threads inherit the mask.
    PlaySignals signals;
    PrintedMessages messages;
    const auto synthesizer = MakeSystemSynthesizer(
        BuiltInSynthFor(parsed->soundFont, [&messages](const SoundFontReport& report) { messages.SoundFont(report); }));
    PlaybackEngine engine(*synthesizer, messages);
    // The song loads while the output is set up: a JACK client and its port
    // listing, or the built-in synthesizer, take tens of milliseconds or more.
    std::future<std::optional<LoadedSong>> loading = std::async(std::launch::async, [&input] { return LoadSong(input); });
    // Only the port that will play is opened: the built-in synthesizer takes
    // a while to start, and a port given by number has no need of it.
    if (parsed->port)
        engine.SetUpWith(parsed->port);
    else
        engine.SetUp();
    const std::optional<LoadedSong> loaded = loading.get();
    if (!loaded) return kExitNothingWritten;
    const CMidi& song = loaded->song;
    // Like a song that fails to load, a start past the end or a port that
    // is not there is said alone.
    const auto total = TimedSong::LengthOf(song);
    if (parsed->from > std::chrono::nanoseconds(0) && parsed->from >= total)
        return Refuse(kPlayRules, "--from " + parsed->fromAsGiven + ": the song ends before that, at " + Clock(total));
    if (parsed->port && *parsed->port >= static_cast<int>(engine.PortDescriptions().size()))
        return Refuse(kPlayRules, "--port " + std::to_string(*parsed->port) + ": there is no such port (see 'tamsel-cli ports')");
    messages.Release();
    if (!engine.PortActive()) {
        if (messages.soundFontFailed) return kExitNothingWritten;
        std::fputs("tamsel-cli: no sound source can play here (see 'tamsel-cli ports'); nothing played\n", stderr);
        return kExitNothingWritten;
    }
    engine.SetTransport(parsed->transport);

    // Where the song's folder cannot take the file, it goes where the window puts it.
    engine.SetPlayFileFallback(PlayFileFallbackFolder());
    const std::filesystem::path playFile = PlayFileFor(input);
    bool interrupted = false;
    try {
        const int messagesBefore = messages.count;
        engine.OnPlayFrom(song, playFile, parsed->from);
        if (engine.State() != PlaybackState::Playing && messages.count > messagesBefore) {
            engine.TearDown();
            return kExitNothingWritten;
        }
        // A job in the background leaves the terminal alone: no status line,
        // no keys; it looks again whenever the shell continues it.
        const bool outputIsTerminal = isatty(STDOUT_FILENO) != 0;
        std::optional<TerminalKeys> keys = TerminalKeys::Open();
        if (keys) keys->Take();
        std::chrono::nanoseconds reached = total;
        bool shown = false;
        while (engine.IsPlaying()) {
            if (const auto position = engine.Position()) reached = position->time;
            if (outputIsTerminal && InForeground(STDOUT_FILENO)) {
                std::printf("\r%s \x1b[K", (keys && keys->Taken() ? StatusLine(engine) : Clock(reached) + " / " + Clock(total)).c_str());
                std::fflush(stdout);
                shown = true;
            }
            const bool readKeys = keys && keys->Taken();
            if (readKeys) {
                const std::optional<PlayKey> key = keys->Read(std::chrono::milliseconds(50));
                if (key == PlayKey::Quit) {
                    interrupted = true;
                    break;
                }
                if (key) ApplyKey(engine, *key);
            }
            const std::optional<PlaySignal> signal = signals.Wait(std::chrono::milliseconds(readKeys ? 0 : 100));
            if (signal == PlaySignal::Stop) {
                interrupted = true;
                break;
            }
            if (signal == PlaySignal::Suspend) Suspend(engine, signals, keys);
            if (signal == PlaySignal::Continue && keys) keys->Take();
        }
        engine.OnStop();
        if (keys) keys->GiveBack();
        if (!outputIsTerminal || InForeground(STDOUT_FILENO))
            std::printf("%s%s / %s%s\n", shown ? "\r\x1b[K" : "", Clock(interrupted ? reached : total).c_str(), Clock(total).c_str(),
                        interrupted ? "  (stopped)" : "");
        engine.TearDown();
    } catch (const FileError& error) {
        std::fprintf(stderr, "\ntamsel-cli: %s\n", error.what());
        try {
            engine.TearDown();
        } catch (const FileError&) {
        }
        return kExitNothingWritten;
    }
    return loaded->hadFaults ? kExitWrittenWithFaults : kExitOk;
}

}  // namespace tamsel::cli
