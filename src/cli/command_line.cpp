/*
 * Turns a command's argument list into checked file names and option values, using the OptionRule
 * table in its CommandRules, and prints that same table back as usage and help text.
 * ParseCommandLine walks the arguments once and sends each option's value through ReadValue.
 * ReadValue reads the value by its kind with ReadNumber, ParseSongTime, ParseTimeRange or
 * ParseChannels, then checks the bounds or the choices. ReadCommandLine wraps the parse for a
 * command about to run: help goes to stdout, a refusal goes to stderr through Refuse, and the exit
 * status is set on each path. Every numeral is first limited to digits and at most one '.', and
 * from_chars reads it without regard to locale.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "cli/commands.h"
#include "cli/shown_name.h"

namespace tamsel::cli {

namespace {

// Digits with at most one '.' when `fraction` allows it; no sign.
std::optional<double> ReadUnsigned(std::string_view text, bool fraction)
{
    // Only digits pass, plus '.' when a fraction is allowed, so signs, spaces, exponents, "inf"
    // and hex are refused before from_chars runs.
    if (text.find_first_not_of(fraction ? "0123456789." : "0123456789") != std::string_view::npos) return std::nullopt;
    // At most one point and at least one digit: "" and "." give nothing, while ".5" is read as
    // 0.5.
    if (std::count(text.begin(), text.end(), '.') > 1 || text.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
    double value = 0;
    // The fixed format never reads an exponent. A numeral too large for a double reports an error
    // and is refused, and the whole text must be used.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool SameLetters(std::string_view a, std::string_view b)
{
    // Only ASCII A to Z is folded to lower case; other bytes must match exactly, and texts of
    // different lengths never match.
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Whether `value` is one of the '|'-separated `choices`: numbers by value, words in any case.
bool IsChoice(std::string_view choices, const OptionValue& value, ValueKind kind)
{
    // Walks the choices one '|'-separated item at a time; with no bar left, the rest is the last
    // choice.
    while (!choices.empty()) {
        const auto bar = choices.find('|');
        const std::string_view choice = choices.substr(0, bar);
        // A number choice is read the way ReadNumber reads it and compared as a double, so "016"
        // and "+16" both match the choice "16". A choice that is no number gives nothing and never
        // matches.
        if (kind == ValueKind::Text ? SameLetters(choice, value.text) : ReadNumber(choice, true) == value.number) return true;
        if (bar == std::string_view::npos) break;
        choices.remove_prefix(bar + 1);
    }
    return false;
}

std::optional<OptionValue> ReadValue(const OptionRule& rule, std::string_view text)
{
    // The raw text is kept for every kind, so a later "given twice" refusal can show the value
    // that came first.
    OptionValue value{std::string(text)};
    switch (rule.kind) {
    case ValueKind::Flag: break;
    case ValueKind::Text:
        if (text.empty()) return std::nullopt;
        break;
    case ValueKind::Integer:
    case ValueKind::Decimal: {
        const auto number = ReadNumber(text, rule.kind == ValueKind::Decimal);
        if (!number) return std::nullopt;
        value.number = *number;
        // Bounds apply only when there are no choices. --bits leaves min and max at 0, and its 16
        // still passes because the choice list alone decides.
        if (rule.choices.empty() && (value.number < rule.min || value.number > rule.max)) return std::nullopt;
        break;
    }
    case ValueKind::SongTime: {
        const auto time = ParseSongTime(text);
        if (!time) return std::nullopt;
        value.time = *time;
        break;
    }
    case ValueKind::TimeRange: {
        const auto range = ParseTimeRange(text);
        if (!range) return std::nullopt;
        value.time = range->first;
        value.until = range->second;
        break;
    }
    case ValueKind::Channels: {
        const auto channels = ParseChannels(text);
        if (!channels) return std::nullopt;
        value.channels = *channels;
        break;
    }
    }
    // The choice check runs after the value was read by its kind, so for numbers it compares the
    // parsed number, not the text.
    if (!rule.choices.empty() && !IsChoice(rule.choices, value, rule.kind)) return std::nullopt;
    return value;
}

// An argument as a message shows it: quoted when empty or holding spaces.
std::string Shown(std::string_view text)
{
    // The empty argument and any argument holding a space, tab or newline are quoted, so the
    // message shows where the argument starts and ends.
    const bool plain = !text.empty() && std::ranges::none_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
    return plain ? ShownName(text) : "'" + ShownName(text) + "'";
}

std::string OptionWithValue(const OptionRule& rule)
{
    // Gives "--speed X" for an option that takes a value and the bare name for a flag; the usage
    // line and the help lines both use this form.
    std::string text(rule.name);
    if (rule.kind != ValueKind::Flag) text.append(" ").append(rule.valueName);
    return text;
}

}  // namespace

std::optional<double> ReadNumber(std::string_view text, bool fraction)
{
    // One leading sign is removed and the rest is read unsigned, so "-3" gives -3, while "+-3", a
    // lone "-" and "- 3" give nothing.
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const auto value = ReadUnsigned(text, fraction);
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
}

std::optional<std::bitset<16>> ParseChannels(std::string_view text)
{
    std::bitset<16> channels;
    // Each comma-separated item must be a whole number from 1 to 16, and an empty item, as in
    // "1,,2" or "1,", refuses the whole list. Channel n sets bit n-1, so "2,10" sets bits 1 and 9;
    // a repeated channel sets its bit again.
    for (;;) {
        const auto comma = text.find(',');
        const auto number = ReadNumber(text.substr(0, comma), false);
        if (!number || *number < 1 || *number > 16) return std::nullopt;
        channels.set(static_cast<std::size_t>(*number) - 1);
        if (comma == std::string_view::npos) return channels;
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::chrono::nanoseconds> ParseSongTime(std::string_view text)
{
    // One '+' is allowed. A '-' never passes ReadUnsigned, which is how negative times are
    // refused.
    if (text.starts_with('+')) text.remove_prefix(1);
    double seconds = 0;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const auto minutes = ReadUnsigned(text.substr(0, colon), false);
        // Two digits of seconds, then an optional fraction: "1:02.5", not "1:2".
        const std::string_view rest = text.substr(colon + 1);
        const auto inMinute = ReadUnsigned(rest, true);
        // Minutes are plain digits with no limit of their own. The seconds part must start with
        // two digits and stay under 60, so "1:02.5" gives 62.5 s, while "1:2", "1:.5", "1:5.5",
        // "1:60" and "1:02:03" give nothing.
        if (!minutes || !inMinute || *inMinute >= 60 || rest.size() < 2 || rest[0] == '.' || rest[1] == '.') return std::nullopt;
        seconds = *minutes * 60.0 + *inMinute;
    } else {
        const auto plain = ReadUnsigned(text, true);
        if (!plain) return std::nullopt;
        seconds = *plain;
    }
    // Past a day, nothing is a song time; the bound keeps the conversion exact.
    if (!std::isfinite(seconds) || seconds > 86400) return std::nullopt;
    // Rounded to the nearest nanosecond: 62.5 s becomes 62,500,000,000 ns.
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

std::optional<std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds>> ParseTimeRange(std::string_view text)
{
    // Splits at the first '-'. A song time never holds a '-', so a second one makes the end part
    // fail.
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto from = ParseSongTime(text.substr(0, dash));
    const auto to = ParseSongTime(text.substr(dash + 1));
    // An end equal to the start is refused too: "1:00-1:30" gives 60 s to 90 s, and "1:00-60"
    // gives nothing.
    if (!from || !to || *to <= *from) return std::nullopt;
    return std::pair{*from, *to};
}

const OptionValue* Arguments::Find(std::string_view option) const
{
    const auto found = given.find(option);
    // The pointer points into `given`, and it is null when the option was not given.
    return found == given.end() ? nullptr : &found->second;
}

std::variant<Arguments, HelpAsked, Refusal> ParseCommandLine(const CommandRules& rules, std::span<const std::string_view> args)
{
    Arguments parsed;
    bool haveFile = false;
    bool optionsEnded = false;
    // Arguments are read left to right, and the first problem returns at once, so later arguments
    // are never checked.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" is a name, as many programs take it.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            // This branch also takes the empty argument and the lone "-". A command without a file
            // refuses any such argument, and a single-file command refuses the second one.
            if (rules.file.empty()) return Refusal{"unexpected argument " + Shown(arg) + " (" + std::string(rules.name) + " takes no file)"};
            if (haveFile && !rules.manyFiles) return Refusal{"more than one input file: " + Shown(parsed.file) + " and " + Shown(arg)};
            // `file` keeps the first name and `files` keeps all of them, so a single-file command
            // can read either.
            if (!haveFile) parsed.file = std::string(arg);
            parsed.files.emplace_back(arg);
            haveFile = true;
            continue;
        }
        // Only the first "--" ends the options; any later "--" goes to the file branch above.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help is answered as soon as it is reached, after the earlier arguments passed and before
        // any later one is checked.
        if (arg == "--help" || arg == "-h") return HelpAsked{};
        // Names must match exactly, and there is no "--speed=1.5" form. A bare "-3" in option
        // position also lands here as an unknown option.
        const auto rule = std::ranges::find(rules.options, arg, &OptionRule::name);
        if (rule == rules.options.end()) return Refusal{"unknown option " + std::string(arg)};
        if (rule->kind == ValueKind::Flag) {
            if (parsed.Has(rule->name)) return Refusal{std::string(arg) + " given twice"};
            // Keys are views of the rule's name, not of the argument, so `given` is usable only
            // while the rules' text lives.
            parsed.given.emplace(rule->name, OptionValue{});
            continue;
        }
        if (i + 1 == args.size()) return Refusal{std::string(arg) + " needs a value (" + std::string(rule->valueName) + ")"};
        // The value is taken whatever it looks like, even "--" or "--help". It is consumed before
        // the duplicate check so that the refusal can show both values.
        const std::string_view text = args[++i];
        if (const OptionValue* earlier = parsed.Find(rule->name))
            return Refusal{std::string(arg) + " given twice (" + Shown(earlier->text) + ", then " + Shown(text) + ")"};
        auto value = ReadValue(*rule, text);
        if (!value) return Refusal{std::string(arg) + " " + Shown(text) + ": " + std::string(rule->refusal)};
        parsed.given.emplace(rule->name, std::move(*value));
    }
    // A missing file is judged only after all arguments, so an earlier option error is reported
    // first.
    if (!rules.file.empty() && !haveFile) return Refusal{"no input file (" + std::string(rules.file) + ")"};
    return parsed;
}

std::optional<Arguments> ReadCommandLine(const CommandRules& rules, std::span<const std::string_view> args, int& exitStatus)
{
    auto outcome = ParseCommandLine(rules, args);
    // exitStatus is set on every path, so the caller can return it whether or not arguments come
    // back.
    if (auto* arguments = std::get_if<Arguments>(&outcome)) {
        exitStatus = kExitOk;
        return std::move(*arguments);
    }
    if (std::holds_alternative<HelpAsked>(outcome)) {
        std::fputs(HelpOf(rules).c_str(), stdout);
        exitStatus = kExitOk;
        return std::nullopt;
    }
    exitStatus = Refuse(rules, std::get<Refusal>(outcome).reason);
    return std::nullopt;
}

int Refuse(const CommandRules& rules, std::string_view reason)
{
    const int nameLength = static_cast<int>(rules.name.size());
    // %.*s prints the views by their length, because string_view text need not end in a null. The
    // usage already ends in a newline, so the hint starts on its own line.
    std::fprintf(stderr, "tamsel-cli %.*s: %.*s\n%s(tamsel-cli %.*s --help says more)\n", nameLength, rules.name.data(),
                 static_cast<int>(reason.size()), reason.data(), UsageOf(rules).c_str(), nameLength, rules.name.data());
    return kExitUsage;
}

std::string UsageOf(const CommandRules& rules)
{
    const std::string start = "usage: tamsel-cli " + std::string(rules.name);
    std::string usage = start;
    // lineStart marks where the current line begins within `usage`, so usage.size() - lineStart is
    // the width of the current line.
    std::size_t lineStart = 0;
    // A word moves to a new line when the line, plus a space and the word, would pass 100 columns.
    // The new line is indented by the width of "usage: tamsel-cli NAME". Words are never split, so
    // a word wider than the room still overflows its line.
    const auto add = [&](const std::string& word) {
        // Lines wrap before 100 columns, continued under the command's first argument.
        if (usage.size() - lineStart + 1 + word.size() > 100) {
            usage += '\n';
            lineStart = usage.size();
            usage += std::string(start.size(), ' ');
        }
        usage += ' ';
        usage += word;
    };
    // The file comes first, as "FILE..." when many are taken, then every option in brackets, in
    // the table's order.
    if (!rules.file.empty()) add(std::string(rules.file) + (rules.manyFiles ? "..." : ""));
    for (const OptionRule& rule : rules.options) add("[" + OptionWithValue(rule) + "]");
    return usage + '\n';
}

std::string HelpOf(const CommandRules& rules)
{
    std::string help = UsageOf(rules);
    help.append("\n").append(rules.summary).append("\n");
    if (!rules.options.empty()) help.append("\noptions:\n");
    for (const OptionRule& rule : rules.options) {
        std::string line = "  " + OptionWithValue(rule);
        constexpr std::size_t kHelpColumn = 26;
        // Help texts start at column 26: "  --speed X" is 11 wide and gets 15 spaces. A name part
        // 25 or more wide would leave fewer than two spaces, so its help goes on the next line
        // under that column.
        line += line.size() + 2 > kHelpColumn ? "\n" + std::string(kHelpColumn, ' ') : std::string(kHelpColumn - line.size(), ' ');
        help.append(line).append(rule.help).append("\n");
    }
    if (!rules.notes.empty()) help.append("\n").append(rules.notes).append("\n");
    // The number note is added only when some option reads a number, a time, a range or channels;
    // a command with only flags and text options goes without it.
    const bool numbers = std::ranges::any_of(rules.options, [](const OptionRule& rule) {
        return rule.kind == ValueKind::Integer || rule.kind == ValueKind::Decimal || rule.kind == ValueKind::SongTime ||
               rule.kind == ValueKind::Channels || rule.kind == ValueKind::TimeRange;
    });
    if (numbers) help.append("\nNumbers are written plainly, with an optional sign (+3, -3, 1.5); 1e0 is no number here.\n");
    if (!rules.file.empty()) help.append("A \"--\" ends the options, for file names that start with \"-\".\n");
    return help;
}

}  // namespace tamsel::cli
