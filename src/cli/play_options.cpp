#include "cli/play_options.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tamsel::cli {

namespace {

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Seconds with an optional fraction, digits only: no sign, no exponent.
std::optional<double> ParseSeconds(std::string_view text)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
    return ParseNumber<double>(text);
}

constexpr std::array kSpeedSteps{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

}  // namespace

std::optional<std::chrono::nanoseconds> ParseSongTime(std::string_view text)
{
    double seconds = 0;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const auto minutes = ParseNumber<unsigned>(text.substr(0, colon));
        const auto rest = ParseSeconds(text.substr(colon + 1));
        if (!minutes || !rest || *rest >= 60 || colon + 3 > text.size() || text[colon + 2] == '.') return std::nullopt;
        seconds = *minutes * 60.0 + *rest;
    } else {
        const auto plain = ParseSeconds(text);
        if (!plain) return std::nullopt;
        seconds = *plain;
    }
    // Past a day, nothing is a song time; the bound keeps the conversion exact.
    if (!std::isfinite(seconds) || seconds > 86400) return std::nullopt;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

std::optional<PlayOptions> ParsePlayOptions(std::span<const std::string_view> args)
{
    PlayOptions parsed;
    bool from = false, speed = false, transpose = false, volume = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--repeat") {
            if (parsed.transport.repeat) return std::nullopt;
            parsed.transport.repeat = true;
            continue;
        }
        const bool takesValue = arg == "--port" || arg == "--from" || arg == "--speed" || arg == "--transpose" || arg == "--volume";
        if (takesValue) {
            if (i + 1 >= args.size()) return std::nullopt;
            const std::string_view value = args[++i];
            if (arg == "--port") {
                const auto port = ParseNumber<int>(value);
                if (parsed.port || !port || *port < 0) return std::nullopt;
                parsed.port = port;
            } else if (arg == "--from") {
                const auto time = ParseSongTime(value);
                if (from || !time) return std::nullopt;
                parsed.from = *time;
                from = true;
            } else if (arg == "--speed") {
                const auto factor = ParseSeconds(value);
                if (speed || !factor || *factor < TransportSettings::kMinSpeed || *factor > TransportSettings::kMaxSpeed) return std::nullopt;
                parsed.transport.speed = *factor;
                speed = true;
            } else if (arg == "--transpose") {
                // from_chars takes a minus sign but no plus sign.
                const auto semitones = ParseNumber<int>(value.starts_with('+') ? value.substr(1) : value);
                if (transpose || !semitones || *semitones < -12 || *semitones > 12) return std::nullopt;
                parsed.transport.transpose = *semitones;
                transpose = true;
            } else {
                const auto percent = ParseNumber<int>(value);
                if (volume || !percent || *percent < 0 || *percent > 100) return std::nullopt;
                parsed.transport.volumePercent = *percent;
                volume = true;
            }
        } else if (parsed.file.empty() && !(arg.size() > 1 && arg[0] == '-')) {
            parsed.file = std::string(arg);
        } else {
            return std::nullopt;
        }
    }
    if (parsed.file.empty()) return std::nullopt;
    return parsed;
}

double NextSpeed(double speed, bool faster)
{
    if (faster) {
        for (double step : kSpeedSteps)
            if (step > speed + 1e-9) return step;
        return kSpeedSteps.back();
    }
    for (auto it = kSpeedSteps.rbegin(); it != kSpeedSteps.rend(); ++it)
        if (*it < speed - 1e-9) return *it;
    return kSpeedSteps.front();
}

}  // namespace tamsel::cli
