#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/load_song.h"
#include "cli/play_controls.h"
#include "cli/play_options.h"
#include "cli/terminal_keys.h"
#include "io/file.h"
#include "playback/playback_engine.h"
#include "playback/system_synthesizer.h"
#include "playback/timed_song.h"
#include "songfile/play_file_name.h"
#include "songfile/song_file.h"

namespace tamsel::cli {

namespace {

constexpr const char* kPlayUsage =
    "usage: tamsel-cli play FILE [--port N] [--from TIME] [--speed X] [--transpose N] [--volume P] [--repeat]\n";

struct PrintedMessages final : MessageSink {
    void Warn(std::string_view text) override
    {
        std::fprintf(stderr, "\ntamsel-cli: %.*s\n", static_cast<int>(text.size()), text.data());
        ++count;
    }
    int count = 0;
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
    const std::optional<LoadedSong> loaded = LoadSong(input);
    if (!loaded) return kExitNothingWritten;
    const CMidi& song = loaded->song;

    // Blocked before the synthesizer starts its threads, which inherit the mask.
    StopSignals signals;
    QuietSynthesizerLibraries();
    const auto synthesizer = MakeSystemSynthesizer();
    PrintedMessages messages;
    PlaybackEngine engine(*synthesizer, messages);
    engine.SetUp();
    if (parsed->port) {
        const auto count = static_cast<int>(engine.PortDescriptions().size());
        if (*parsed->port >= count) {
            std::fprintf(stderr, "tamsel-cli: there is no port %d (see 'tamsel-cli ports')\n", *parsed->port);
            return kExitUsage;
        }
        engine.SwitchPort(*parsed->port);
    }
    engine.SetTransport(parsed->transport);

    const std::filesystem::path playFile = PlayFileFor(input);
    const auto total = TimedSong::FromSong(song).Length();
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
