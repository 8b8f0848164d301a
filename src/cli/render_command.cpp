#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/load_song.h"
#include "io/file.h"
#include "playback/fluid_synth_setup.h"
#include "playback/message_transform.h"
#include "playback/timed_song.h"
#include "render/audio_file.h"
#include "render/song_render.h"

namespace tamsel::cli {

namespace {

constexpr const char* kRenderUsage =
    "usage: tamsel-cli render IN [-o OUT] [--format wav|flac|ogg] [--bits 16|24] [--rate 44100|48000]\n"
    "                         [--soundfont SF] [--speed X] [--transpose N]\n";

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "tamsel-cli render: %s\n%s", problem.c_str(), kRenderUsage);
    return kExitUsage;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct RenderArguments {
    std::filesystem::path input;
    std::optional<std::filesystem::path> output;
    std::optional<std::string> format;
    int bits = 16;
    RenderSettings settings;
};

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
    RenderArguments parsed;
    bool haveInput = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool takesValue = arg == "-o" || arg == "--format" || arg == "--bits" || arg == "--rate" ||
                                arg == "--soundfont" || arg == "--speed" || arg == "--transpose";
        if (takesValue && i + 1 == args.size()) return Usage(std::string(arg) + " needs a value");
        if (arg == "-o") {
            parsed.output = std::string(args[++i]);
        } else if (arg == "--format") {
            parsed.format = std::string(args[++i]);
        } else if (arg == "--bits") {
            const auto bits = ParseNumber<int>(args[++i]);
            if (!bits || (*bits != 16 && *bits != 24)) return Usage("--bits takes 16 or 24");
            parsed.bits = *bits;
        } else if (arg == "--rate") {
            const auto rate = ParseNumber<int>(args[++i]);
            if (!rate || (*rate != 44100 && *rate != 48000)) return Usage("--rate takes 44100 or 48000");
            parsed.settings.sampleRate = *rate;
        } else if (arg == "--soundfont") {
            parsed.settings.soundFont = std::string(args[++i]);
        } else if (arg == "--speed") {
            const auto speed = ParseNumber<double>(args[++i]);
            if (!speed || !(*speed >= 0.25 && *speed <= 4)) return Usage("--speed takes a number from 0.25 to 4");
            parsed.settings.speed = *speed;
        } else if (arg == "--transpose") {
            const auto semitones = ParseNumber<int>(args[++i]);
            if (!semitones || std::abs(*semitones) > kMaxTranspose)
                return Usage("--transpose takes -" + std::to_string(kMaxTranspose) + " to " + std::to_string(kMaxTranspose) + " semitones");
            parsed.settings.transpose = *semitones;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + std::string(arg));
        } else if (haveInput) {
            return Usage("more than one input file");
        } else {
            parsed.input = std::string(arg);
            haveInput = true;
        }
    }
    if (!haveInput) return Usage("no input file");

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
