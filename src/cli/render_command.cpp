/*
 * Runs the render command: it reads the arguments, settles the audio format and output path, loads
 * the song, builds a SongExport and runs it while reporting on stderr. The format comes from
 * --format, else from the output's extension, else 16-bit WAV, and --bits then adjusts it. Every
 * refusal or failure before or during rendering prints one line and returns kExitNothingWritten or
 * the refusal's status. A finished render returns kExitWrittenWithFaults when the song loaded with
 * faults or its own SoundFont failed. Signal cleanup of the temporary file is in force only while
 * Run is under way.
 */
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <iterator>
#include <new>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/load_song.h"
#include "cli/remove_on_signal.h"
#include "cli/song_loop.h"
#include "cli/soundfont_messages.h"
#include "cli/shown_name.h"
#include "io/file.h"
#include "output/fluid_synth_setup.h"
#include "playback/message_transform.h"
#include "playback/timed_song.h"
#include "render/audio_file.h"
#include "render/song_export.h"
#include "render/song_render.h"
#include "songview/channel_list.h"

namespace tamsel::cli {

namespace {

// Refusals found after parsing go through the same rules table as parse errors, so both read and
// exit alike.
int Usage(const std::string& problem)
{
    return Refuse(kRenderRules, problem);
}

// Fields left unset mean the option was not given; a loop then plays twice and fades out over 8
// seconds.
struct RenderArguments {
    std::filesystem::path input;
    std::optional<std::filesystem::path> output;
    std::optional<std::string> format;
    std::optional<int> bits;
    std::optional<LoopRange> loop;  // --loop
    std::string loopAsGiven;        // for messages
    int passes = 2;
    double fade = 8;
    RenderSettings settings;
};

// Nothing when there is nothing to render: help was asked for, or the
// arguments were refused; `exitStatus` then says how to end.
std::optional<RenderArguments> ReadRenderArguments(std::span<const std::string_view> args, int& exitStatus)
{
    const std::optional<Arguments> arguments = ReadCommandLine(kRenderRules, args, exitStatus);
    if (!arguments) return std::nullopt;
    RenderArguments parsed;
    parsed.input = arguments->file;
    // The values were checked against their ranges as they were read.
    if (const auto* output = arguments->Find("-o")) parsed.output = output->text;
    if (const auto* format = arguments->Find("--format")) parsed.format = format->text;
    if (const auto* bits = arguments->Find("--bits")) parsed.bits = static_cast<int>(bits->number);
    if (const auto* rate = arguments->Find("--rate")) parsed.settings.sampleRate = static_cast<int>(rate->number);
    if (const auto* soundFont = arguments->Find("--soundfont")) parsed.settings.soundFont = soundFont->text;
    if (const auto* speed = arguments->Find("--speed")) parsed.settings.transport.speed = speed->number;
    if (const auto* transpose = arguments->Find("--transpose")) parsed.settings.transport.transpose = static_cast<int>(transpose->number);
    if (const auto* volume = arguments->Find("--volume")) parsed.settings.transport.volumePercent = static_cast<int>(volume->number);
    // Resolved as the song view resolves its mute and solo buttons.
    songview::ChannelMix mix;
    if (const auto* mute = arguments->Find("--mute")) mix.mute = mute->channels;
    if (const auto* solo = arguments->Find("--solo")) mix.solo = solo->channels;
    // Mute and solo are combined here once; the transport sees only the resulting set of silenced
    // channels.
    parsed.settings.transport.muted = mix.Silenced();
    if (const auto* loop = arguments->Find("--loop")) {
        parsed.loop = LoopRange{loop->time, loop->until};
        parsed.loopAsGiven = loop->text;
    }
    if (const auto* passes = arguments->Find("--loops")) parsed.passes = static_cast<int>(passes->number);
    if (const auto* fade = arguments->Find("--fade")) parsed.fade = fade->number;
    return parsed;
}

// "1:02:03" from an hour on, "2:03" below.
std::string LengthText(std::int64_t frames, int sampleRate)
{
    // Rounds up so a partial second counts: 44101 frames at 44100 Hz give 2 s, shown as 0:02.
    // sampleRate must be positive.
    const std::int64_t seconds = (frames + sampleRate - 1) / sampleRate;
    char text[48];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    return text;
}

// "635.1 MB", in powers of 1000 as disk tools show them.
std::string SizeText(std::uint64_t bytes)
{
    constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The unit bound keeps the index inside kUnits even for the largest counts; 1234567 bytes
    // divide twice to 1.2 MB.
    while (value >= 1000 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    char text[48];
    // Below 1000 the exact byte count is shown with no decimals.
    if (unit == 0) std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string Clock(double seconds)
{
    // Negative values, such as a remaining time from a bad estimate, show as 0:00.
    const auto whole = static_cast<long long>(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// A progress bar on the terminal, redrawn in place.
class ProgressBar {
public:
    void Show(const RenderProgress& progress)
    {
        const auto now = std::chrono::steady_clock::now();
        // Redraws at most every 100 ms; m_NextDraw starts at the clock's epoch, so the first call
        // always draws.
        if (now < m_NextDraw) return;
        m_NextDraw = now + std::chrono::milliseconds(100);
        // With no expected length the bar shows as full rather than dividing by zero.
        const double fraction =
            progress.expected.count() > 0 ? std::min(1.0, progress.rendered.count() / progress.expected.count()) : 1.0;
        const double elapsed = std::chrono::duration<double>(now - m_Start).count();
        // Remaining time extrapolates the rate so far: 20 s elapsed at 25 % gives 80 − 20 = 60 s
        // left; at 0 % nothing is estimated.
        const double remaining = fraction > 0 ? elapsed / fraction - elapsed : 0;
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(fraction * kWidth);
        std::fprintf(stderr, "\r[%s%s] %3d%%  %s elapsed  %s left ", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), static_cast<int>(fraction * 100),
                     Clock(elapsed).c_str(), Clock(remaining).c_str());
        std::fflush(stderr);
        m_Drawn = true;
    }
    void End()
    {
        // Ends the redrawn line only if one was drawn, so later messages start on a line of their
        // own.
        if (m_Drawn) std::fputs("\n", stderr);
    }

private:
    // The clock starts when the bar is made, just before Run, so elapsed includes the time until
    // the first progress report.
    std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_NextDraw{};
    bool m_Drawn = false;
};

}  // namespace

int RunRender(std::span<const std::string_view> args)
{
    int exitStatus = kExitOk;
    std::optional<RenderArguments> read = ReadRenderArguments(args, exitStatus);
    if (!read) return exitStatus;
    RenderArguments& parsed = *read;

    std::optional<AudioFormat> format;
    if (parsed.format) {
        // An explicit --format wins over the output's extension; without --bits the named format
        // is asked for at 16 bits.
        format = AudioFormatNamed(*parsed.format, parsed.bits.value_or(16));
        if (!format) return Usage("unknown format " + ShownName(*parsed.format) + " (wav, flac or ogg)");
    } else if (parsed.output) {
        format = AudioFormatOf(*parsed.output);
    }
    // Neither --format nor a recognised output extension leaves the default, 16-bit WAV.
    if (!format) format = AudioFormat::Wav16;
    if (parsed.bits) {
        // Checked once the format is settled, so --bits is also refused when the format came from
        // an .ogg output name.
        if (!HasBitDepth(*format)) return Usage("--bits " + std::to_string(*parsed.bits) + ": Ogg Vorbis has no bit depth");
        format = WithBits(*format, *parsed.bits);
    }
    const std::filesystem::path output =
        parsed.output.value_or(std::filesystem::path(parsed.input).replace_extension(AudioExtension(*format)));
    std::error_code sameError;
    // The plain comparison catches the same name even when the output does not exist yet, where
    // equivalent reports an error and false; equivalent catches other names for the same file.
    if (output == parsed.input || std::filesystem::equivalent(output, parsed.input, sameError)) {
        std::fprintf(stderr, "tamsel-cli: %s would replace the song itself; nothing written (name another with -o)\n",
                     ShownName(output).c_str());
        return kExitNothingWritten;
    }

    std::optional<LoadedSong> loaded = LoadSong(parsed.input, "; nothing written");
    // LoadSong reports its own failure; an empty result only ends the command here.
    if (!loaded) return kExitNothingWritten;
    const TimedSong timed = TimedSong::FromSong(loaded->song);
    const ExportTarget target{.file = output, .format = *format, .sampleRate = parsed.settings.sampleRate};
    // One asked for here must load; one chosen in the settings falls back
    // to the default, as the player does, and says so. A SoundFont the song
    // brings goes ahead of the chosen one (beside the song) or over it (inside
    // an .rmi file); which one plays is said once it has loaded, one that does
    // not load is said alone, and counts as a fault.
    const SoundFontChoice soundFonts = ChooseSoundFont(parsed.settings.soundFont);
    // Called by the export as each SoundFont is tried or chosen; it only prints, while the choice
    // itself stays with SongExport.
    const auto note = [&](const ExportNote& note) {
        switch (note.kind) {
        case ExportNote::Kind::ChosenSoundFontFails:
            std::fprintf(stderr, "tamsel-cli: cannot load the SoundFont %s; rendering with the default SoundFont\n",
                         ShownName(note.soundFont).c_str());
            return;
        case ExportNote::Kind::OwnSoundFontNotCopied:
            std::fprintf(stderr, "tamsel-cli: %s; rendering with the chosen SoundFont\n", ShownError(*note.copyError).c_str());
            return;
        case ExportNote::Kind::OwnSoundFontPlays:
            if (note.embedded)
                std::fprintf(stderr, "tamsel-cli: rendering with the SoundFont inside %s\n", ShownName(parsed.input).c_str());
            else
                std::fprintf(stderr, "tamsel-cli: rendering with the SoundFont %s\n", ShownName(note.soundFont).c_str());
            return;
        case ExportNote::Kind::OwnSoundFontFails:
            if (note.embedded)
                std::fprintf(stderr, "tamsel-cli: the SoundFont inside %s does not load; rendering with the chosen SoundFont\n",
                             ShownName(parsed.input).c_str());
            else
                std::fprintf(stderr, "tamsel-cli: cannot load the SoundFont %s beside the song; rendering with the chosen SoundFont\n",
                             ShownName(note.soundFont).c_str());
            return;
        }
    };
    std::optional<SongExport> song;
    try {
        // chosenMustLoad is true only when a SoundFont was named with --soundfont, so only then
        // does its failure end the command rather than fall back to the default.
        song.emplace(timed, parsed.settings.transport, target,
                     ExportSoundFonts{.chosen = soundFonts.soundFont, .chosenMustLoad = !soundFonts.given.empty(),
                                      .songsOwn = soundFonts.songsOwnPlays, .songFile = parsed.input, .extras = loaded->extras},
                     note);
    } catch (const SynthSetupError& error) {
        std::fprintf(stderr, "tamsel-cli: %s; nothing written\n", SoundFontProblemText(error).c_str());
        return kExitNothingWritten;
    }
    // A loop that starts at or after the song's end is refused like a bad argument, with the
    // song's real length in the message.
    if (parsed.loop && parsed.loop->from >= timed.Length())
        return Usage("--loop " + parsed.loopAsGiven + ": the song ends before that, at " + Clock(std::chrono::duration<double>(timed.Length()).count()));
    // A loop asked for is rendered alone; a song's own one after the song's start.
    const std::optional<LoopRange> loop = parsed.loop ? parsed.loop : SongLoopPoints(loaded->song, parsed.input, loaded->hadFaults);
    // fromLoopStart tells the export whether the loop was asked for, which renders it alone, or is
    // the song's own, which plays after the song's start.
    if (loop)
        song->SetLoop(RenderLoop{.range = *loop, .passes = parsed.passes, .fade = std::chrono::duration<double>(parsed.fade),
                                 .fromLoopStart = parsed.loop.has_value()});
    const int rate = target.sampleRate;
    const std::string length = LengthText(song->SongFrames(), rate);
    // The room check runs before anything is written, so a disk that is too full ends the command
    // before rendering starts.
    if (const auto shortfall = song->CheckRoom()) {
        std::fprintf(stderr, "tamsel-cli: %s: the audio (%s, up to %s) needs more room than the %s free there; nothing written\n",
                     ShownName(output).c_str(), length.c_str(), SizeText(shortfall->needed).c_str(), SizeText(shortfall->available).c_str());
        return kExitNothingWritten;
    }
    const auto largest = song->LargestFileSize();
    // Said once the SoundFonts have loaded (after the song's own, which the
    // export says then), so that a broken one is said alone.
    bool announced = false;
    // Deferred to the first progress report, after the SoundFonts have loaded, so a SoundFont
    // message comes first; the flag keeps it to one line.
    const auto announce = [&] {
        if (announced) return;
        announced = true;
        std::string what;
        if (loop) {
            char fade[48] = "";
            // %g drops needless zeros: a fade of 8 shows as "8 s", one of 2.5 as "2.5 s"; a fade
            // of 0 adds nothing.
            if (parsed.fade > 0) std::snprintf(fade, sizeof fade, ", then a fade of %g s", parsed.fade);
            what = "(" + std::to_string(parsed.passes) + (parsed.passes == 1 ? " pass" : " passes") + " of its loop" + fade + ")";
        } else {
            what = "(and up to " + std::to_string(kLongestTail.count()) + " s more as the sound dies away)";
        }
        std::fprintf(stderr, "tamsel-cli: rendering %s of audio %s into %s%s\n", length.c_str(), what.c_str(), ShownName(output).c_str(),
                     largest ? (", at most " + SizeText(*largest)).c_str() : "");
    };
    // Only a terminal gets the bar; when stderr is redirected, only the messages are written
    // there.
    const bool showProgress = isatty(STDERR_FILENO) != 0;
    ProgressBar bar;
    try {
        // Lives only while Run works, so the previous signal actions come back as soon as
        // rendering ends or throws.
        RemoveTemporaryOnSignal watch;
        song->Run([&](const RenderProgress& progress) {
            announce();
            if (showProgress) bar.Show(progress);
        }, {}, &watch);
        // Every path out of Run ends the bar before printing, so no message lands on the bar's
        // line.
        bar.End();
    } catch (const SynthSetupError& error) {
        bar.End();
        std::fprintf(stderr, "tamsel-cli: %s; nothing written\n", SoundFontProblemText(error).c_str());
        return kExitNothingWritten;
    } catch (const FileError& error) {
        bar.End();
        // ESPIPE means the output cannot seek, as with a pipe, which a WAV file needs to complete
        // its header at the end.
        if (error.ErrorNumber() == ESPIPE)
            std::fprintf(stderr, "tamsel-cli: %s: a WAV file cannot go into a pipe, as its header is completed at the end "
                                 "(--format flac or ogg can); nothing written\n", ShownName(output).c_str());
        else
            std::fprintf(stderr, "tamsel-cli: %s; nothing written\n", ShownError(error).c_str());
        return kExitNothingWritten;
    } catch (const std::bad_alloc&) {
        bar.End();
        std::fprintf(stderr, "tamsel-cli: out of memory while rendering %s; nothing written\n", ShownName(output).c_str());
        return kExitNothingWritten;
    }
    // A song's own SoundFont that did not play counts as a fault.
    return loaded->hadFaults || song->OwnSoundFontFailed() ? kExitWrittenWithFaults : kExitOk;
}

}  // namespace tamsel::cli
