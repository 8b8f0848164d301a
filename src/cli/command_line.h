#pragma once

#include <bitset>
#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tamsel::cli {

// How an option's value is read.
enum class ValueKind {
    Flag,      // takes no value
    Text,      // any text but the empty one
    Integer,   // a whole number: an optional sign and digits
    Decimal,   // an optional sign, digits and an optional fraction ("1.5", ".5"); no exponent
    SongTime,  // seconds ("90", "12.5") or minutes and seconds ("1:30", "1:02.5")
    Channels,  // MIDI channels 1 to 16, separated by commas ("1", "2,10")
    TimeRange, // two song times joined by '-' ("1:00-1:30"), the second after the first
};

// One option of a command. A value that is not of its kind, outside min to
// max, or not one of `choices` is refused with `refusal`.
struct OptionRule {
    std::string_view name{};       // "--speed", "-o"
    ValueKind kind = ValueKind::Flag;
    std::string_view valueName{};  // as the usage shows it: "X", "16|24"
    double min = 0;                // numbers only
    double max = 0;
    std::string_view choices{};    // "16|24", "wav|flac|ogg": the only values taken, when not empty
    std::string_view refusal{};    // "the speed must be a number from 0.25 to 4"
    std::string_view help{};
};

// A command, the file it takes and its options.
struct CommandRules {
    std::string_view name;       // "play"
    std::string_view file;       // "FILE", "IN"; empty when the command takes none
    std::string_view summary;
    std::span<const OptionRule> options;
    std::string_view notes;      // printed after the options by --help
    bool manyFiles = false;      // takes one file or more ("FILE...")
};

// The commands of tamsel-cli, in the order --help lists them.
extern const CommandRules kConvertRules;
extern const CommandRules kInfoRules;
extern const CommandRules kPortsRules;
extern const CommandRules kPlayRules;
extern const CommandRules kRenderRules;
[[nodiscard]] std::span<const CommandRules* const> AllCommands();

// The value of one option, read as its kind says.
struct OptionValue {
    std::string text;
    double number = 0;                  // Integer and Decimal
    std::chrono::nanoseconds time{0};   // SongTime
    std::bitset<16> channels{};         // Channels: bit 0 is channel 1
    std::chrono::nanoseconds until{0};  // TimeRange: its end (`time` is its start)
};

// A command line that was read and checked.
struct Arguments {
    std::string file;  // the first; empty when none was given (only for commands that take none)
    std::vector<std::string> files;  // all of them, in the order given
    std::map<std::string_view, OptionValue> given;

    [[nodiscard]] bool Has(std::string_view option) const { return given.contains(option); }
    [[nodiscard]] const OptionValue* Find(std::string_view option) const;
};

struct HelpAsked {};
struct Refusal {
    std::string reason;  // "--speed 5: the speed must be between 0.25 and 4"
};

// Reads `args` by `rules`: every option at most once, "--" ending the
// options, and an option's value taken from the next argument whatever it
// starts with ("--transpose -3", "-o -out.wav").
[[nodiscard]] std::variant<Arguments, HelpAsked, Refusal> ParseCommandLine(const CommandRules& rules,
                                                                           std::span<const std::string_view> args);

// ParseCommandLine for a command about to run: a help request is answered
// on stdout and a refusal on stderr, with the usage; `exitStatus` then says
// how the program ends.
[[nodiscard]] std::optional<Arguments> ReadCommandLine(const CommandRules& rules, std::span<const std::string_view> args,
                                                       int& exitStatus);

// Says on stderr why the command line was refused, with the usage; returns the exit status for it.
int Refuse(const CommandRules& rules, std::string_view reason);

// The usage line of one command, and its whole help text.
[[nodiscard]] std::string UsageOf(const CommandRules& rules);
[[nodiscard]] std::string HelpOf(const CommandRules& rules);

// A number as every option reads it; nothing when `text` is no such number.
// A leading '+' is taken; exponents, "inf", "nan", hexadecimal and spaces are not.
[[nodiscard]] std::optional<double> ReadNumber(std::string_view text, bool fraction);

// Channels 1 to 16 as "1" or "2,10,16"; nothing for an empty item or any other number.
[[nodiscard]] std::optional<std::bitset<16>> ParseChannels(std::string_view text);

// Two song times "FROM-TO" with TO after FROM; nothing otherwise.
[[nodiscard]] std::optional<std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds>> ParseTimeRange(std::string_view text);

// A song time as seconds ("90", "12.5") or minutes and seconds ("1:30",
// "1:02.5"); nothing when it is neither or negative.
[[nodiscard]] std::optional<std::chrono::nanoseconds> ParseSongTime(std::string_view text);

}  // namespace tamsel::cli
