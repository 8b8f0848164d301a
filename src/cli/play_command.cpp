#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/load_song.h"
#include "cli/play_controls.h"
#include "cli/play_options.h"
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

constexpr const char* kPlayUsage =
    "usage: tamsel-cli play FILE [--port N] [--from TIME] [--speed X] [--transpose N] [--volume P] [--repeat]\n"
    "                       [--soundfont SF]\n";

// Messages are held while the song is still loading: a song that fails to
// load says so alone, without what setting up the port had to say.
struct PrintedMessages final : MessageSink {
    void Warn(std::string_view text) override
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
    int count = 0;
    bool holding = true;
    std::vector<std::string> held;
};

// Ctrl-C and termination are taken as messages, not as interruptions: they
// are blocked in every thread and read by the waiting loop.
class StopSignals {
public:
    StopSignals()
    {
        sigemptyset(&m_Set);
        sigaddset(&m_Set, SIGINT);
        sigaddset(&m_Set, SIGTERM);
        sigaddset(&m_Set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &m_Set, &m_Previous);
    }
    ~StopSignals() { pthread_sigmask(SIG_SETMASK, &m_Previous, nullptr); }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits up to `timeout`; true when a stop signal came.
    bool Wait(std::chrono::milliseconds timeout)
    {
        const timespec wait{0, static_cast<long>(std::chrono::nanoseconds(timeout).count())};
        return sigtimedwait(&m_Set, nullptr, &wait) > 0;
    }

private:
    sigset_t m_Set{};
    sigset_t m_Previous{};
};

}  // namespace

int RunPlay(std::span<const std::string_view> args)
{
    const std::optional<PlayOptions> parsed = ParsePlayOptions(args);
    if (!parsed) {
        std::fputs(kPlayUsage, stderr);
        return kExitUsage;
    }
    const std::filesystem::path input = parsed->file;
    const std::filesystem::path soundFont = SoundFontFor(parsed->soundFont);
    if (!soundFont.empty()) {
        try {
            CheckSoundFont(soundFont);
        } catch (const SynthSetupError& error) {
            std::fprintf(stderr, "tamsel-cli: %s\n", error.what());
            return kExitNothingWritten;
        }
    }

    // Blocked before any thread starts: the threads inherit the mask.
    StopSignals signals;
    const auto synthesizer = MakeSystemSynthesizer({.soundFont = soundFont});
    PrintedMessages messages;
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
    messages.Release();
    if (parsed->port && *parsed->port >= static_cast<int>(engine.PortDescriptions().size())) {
        std::fprintf(stderr, "tamsel-cli: there is no port %d (see 'tamsel-cli ports')\n", *parsed->port);
        return kExitUsage;
    }
    if (!engine.PortActive()) {
        std::fputs("tamsel-cli: no sound source can play here (see 'tamsel-cli ports'); nothing played\n", stderr);
        return kExitNothingWritten;
    }
    engine.SetTransport(parsed->transport);

    // Where the song's folder cannot take the file, it goes where the window puts it.
    const std::filesystem::path playFile =
        PlayFileTarget(PlayFileFor(input), PlayFileFallbackFolder(), static_cast<long>(::getpid()));
    const auto total = TimedSong::LengthOf(song);
    bool interrupted = false;
    try {
        const int messagesBefore = messages.count;
        engine.OnPlayFrom(song, playFile, parsed->from);
        if (engine.State() != PlaybackState::Playing && messages.count > messagesBefore) {
            engine.TearDown(playFile);
            return kExitNothingWritten;
        }
        const bool showProgress = isatty(STDOUT_FILENO) != 0;
        // Restores the terminal on every way out of this block, exceptions included.
        std::optional<TerminalKeys> keys = TerminalKeys::Open();
        std::chrono::nanoseconds reached = total;
        while (engine.IsPlaying()) {
            if (const auto position = engine.Position()) reached = position->time;
            if (showProgress) {
                std::printf("\r%s \x1b[K", (keys ? StatusLine(engine) : Clock(reached) + " / " + Clock(total)).c_str());
                std::fflush(stdout);
            }
            if (keys) {
                const std::optional<PlayKey> key = keys->Read(std::chrono::milliseconds(50));
                if (key == PlayKey::Quit) {
                    interrupted = true;
                    break;
                }
                if (key) ApplyKey(engine, *key);
            }
            if (signals.Wait(std::chrono::milliseconds(keys ? 0 : 100))) {
                interrupted = true;
                break;
            }
        }
        engine.OnStop(playFile);
        std::printf("%s%s / %s%s\n", showProgress ? "\r\x1b[K" : "", Clock(interrupted ? reached : total).c_str(), Clock(total).c_str(),
                    interrupted ? "  (stopped)" : "");
        engine.TearDown(playFile);
    } catch (const FileError& error) {
        std::fprintf(stderr, "\ntamsel-cli: %s\n", error.what());
        try {
            engine.TearDown(playFile);
        } catch (const FileError&) {
        }
        return kExitNothingWritten;
    }
    return loaded->hadFaults ? kExitWrittenWithFaults : kExitOk;
}

}  // namespace tamsel::cli
