#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/load_song.h"
#include "io/file.h"
#include "playback/fluid_synth_setup.h"
#include "playback/message_transform.h"
#include "playback/system_synthesizer.h"
#include "playback/timed_song.h"
#include "render/audio_file.h"
#include "render/song_render.h"

namespace tamsel::cli {

namespace {

int Usage(const std::string& problem)
{
    return Refuse(kRenderRules, problem);
}

struct RenderArguments {
    std::filesystem::path input;
    std::optional<std::filesystem::path> output;
    std::optional<std::string> format;
    int bits = 16;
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
    if (const auto* speed = arguments->Find("--speed")) parsed.settings.speed = speed->number;
    if (const auto* transpose = arguments->Find("--transpose")) parsed.settings.transpose = static_cast<int>(transpose->number);
    return parsed;
}

std::string Clock(double seconds)
{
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
        if (now < m_NextDraw) return;
        m_NextDraw = now + std::chrono::milliseconds(100);
        const double fraction =
            progress.expected.count() > 0 ? std::min(1.0, progress.rendered.count() / progress.expected.count()) : 1.0;
        const double elapsed = std::chrono::duration<double>(now - m_Start).count();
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
        if (m_Drawn) std::fputs("\n", stderr);
    }

private:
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
        format = AudioFormatNamed(*parsed.format, parsed.bits);
        if (!format) return Usage("unknown format " + *parsed.format + " (wav, flac or ogg)");
    } else if (parsed.output) {
        format = AudioFormatOf(*parsed.output);
        if (format == AudioFormat::Wav16 && parsed.bits == 24) format = AudioFormat::Wav24;
    }
    if (!format) format = parsed.bits == 24 ? AudioFormat::Wav24 : AudioFormat::Wav16;
    const std::filesystem::path output =
        parsed.output.value_or(std::filesystem::path(parsed.input).replace_extension(AudioExtension(*format)));
    std::error_code sameError;
    if (output == parsed.input || std::filesystem::equivalent(output, parsed.input, sameError)) {
        std::fprintf(stderr, "tamsel-cli: %s would replace the song itself; nothing written (name another with -o)\n",
                     output.c_str());
        return kExitNothingWritten;
    }

    std::optional<LoadedSong> loaded = LoadSong(parsed.input, "; nothing written");
    if (!loaded) return kExitNothingWritten;
    parsed.settings.soundFont = SoundFontFor(parsed.settings.soundFont);
    try {
        CheckSoundFont(parsed.settings.soundFont);
    } catch (const SynthSetupError& error) {
        std::fprintf(stderr, "tamsel-cli: %s; nothing written\n", error.what());
        return kExitNothingWritten;
    }
    QuietSynthesizerLibraries();
    const TimedSong timed = TimedSong::FromSong(loaded->song);
    const bool showProgress = isatty(STDERR_FILENO) != 0;
    ProgressBar bar;
    try {
        AudioFileWriter writer(output, *format, parsed.settings.sampleRate);
        RenderSong(timed, parsed.settings, writer, [&](const RenderProgress& progress) {
            if (showProgress) bar.Show(progress);
        });
        writer.Commit();
        bar.End();
    } catch (const SynthSetupError& error) {
        bar.End();
        std::fprintf(stderr, "tamsel-cli: %s; nothing written\n", error.what());
        return kExitNothingWritten;
    } catch (const FileError& error) {
        bar.End();
        std::fprintf(stderr, "tamsel-cli: %s; nothing written\n", error.what());
        return kExitNothingWritten;
    }
    return loaded->hadFaults ? kExitWrittenWithFaults : kExitOk;
}

}  // namespace tamsel::cli
