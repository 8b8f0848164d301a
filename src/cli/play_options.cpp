/*
 * Converts the parsed play command line into PlayOptions and holds the fixed speed ladder used by
 * the Faster and Slower keys. Options not given keep their PlayOptions defaults, and the two flags
 * are always written.
 */
#include "cli/play_options.h"

#include <array>

#include "cli/command_line.h"

namespace tamsel::cli {

namespace {

// Must stay in ascending order: NextSpeed walks it forward for faster and backward for slower.
constexpr std::array kSpeedSteps{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

}  // namespace

std::optional<PlayOptions> ReadPlayOptions(std::span<const std::string_view> args, int& exitStatus)
{
    const std::optional<Arguments> arguments = ReadCommandLine(kPlayRules, args, exitStatus);
    if (!arguments) return std::nullopt;
    PlayOptions options;
    options.files = arguments->files;
    // The values were checked against their ranges as they were read.
    if (const auto* port = arguments->Find("--port")) options.port = static_cast<int>(port->number);
    if (const auto* soundFont = arguments->Find("--soundfont")) options.soundFont = soundFont->text;
    if (const auto* from = arguments->Find("--from")) {
        options.from = from->time;
        options.fromAsGiven = from->text;
    }
    if (const auto* speed = arguments->Find("--speed")) options.transport.speed = speed->number;
    if (const auto* transpose = arguments->Find("--transpose")) options.transport.transpose = static_cast<int>(transpose->number);
    if (const auto* volume = arguments->Find("--volume")) options.transport.volumePercent = static_cast<int>(volume->number);
    // Written whether or not the switch was given, so a missing --repeat or --shuffle means false.
    options.transport.repeat = arguments->Has("--repeat");
    options.shuffle = arguments->Has("--shuffle");
    if (const auto* loop = arguments->Find("--loop")) {
        options.loop = LoopRange{loop->time, loop->until};
        options.loopAsGiven = loop->text;
    }
    return options;
}

double NextSpeed(double speed, bool faster)
{
    if (faster) {
        for (double step : kSpeedSteps)
            if (step > speed + 1e-9) return step;
        // At 4 the speed stays at 4, and a speed above 4 is brought down to 4.
        return kSpeedSteps.back();
    }
    for (auto it = kSpeedSteps.rbegin(); it != kSpeedSteps.rend(); ++it)
        if (*it < speed - 1e-9) return *it;
    // Likewise slower from 0.25 or below returns 0.25, and slower from 0.3 gives 0.25.
    return kSpeedSteps.front();
}

}  // namespace tamsel::cli
