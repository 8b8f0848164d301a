/*
 * Holds the rule tables of tamsel-cli's commands. For each command they give its name, its file
 * placeholder, its summary, its options and its notes; the command_line parser checks arguments
 * against them, and UsageOf and HelpOf print them back. Bounds come from the playback and render
 * limit constants, while the refusal and help texts spell those bounds out in words, so a change
 * to one needs the same change in the other. Texts that more than one option uses are named
 * constants, so every place says them the same way.
 */
#include <array>

#include "cli/command_line.h"
#include "playback/playback_limits.h"
#include "render/song_render.h"

namespace tamsel::cli {

namespace {

using enum ValueKind;

// Play and render share these constants, so both commands explain and refuse these options in the
// same words. kChannelsRefusal serves both --mute and --solo.
constexpr const char* kSoundFontHelp = "the built-in synthesizer's SoundFont (.sf2 or .sf3) for this run, over a song's own";
constexpr const char* kSpeedHelp = "0.25 to 4 times the song's tempo (default 1)";
constexpr const char* kTransposeHelp = "move the notes -12 to 12 semitones; channel 10 (drums) stays";
constexpr const char* kSpeedRefusal = "the speed must be a number from 0.25 to 4 (like 1.5)";
constexpr const char* kTransposeRefusal = "the transposition must be a whole number of semitones from -12 to 12";
constexpr const char* kVolumeRefusal = "the volume must be a whole number from 0 to 100";
constexpr const char* kVolumeHelp = "master volume, 0 to 100 % (default 100)";
constexpr const char* kChannelsRefusal = "the channels must be numbers from 1 to 16, separated by commas (like 2,10)";
constexpr const char* kSoundFontRefusal = "the SoundFont's file name must not be empty";
constexpr const char* kOutputRefusal = "the output file's name must not be empty";
constexpr const char* kLoopRefusal =
    "the loop must be two song times, the second after the first, joined by '-' (like 1:00-1:30 or 60-90.5)";

// -o is Text, so ReadValue refuses an empty name with kOutputRefusal before the convert command
// sees it.
constexpr std::array kConvertOptions{
    OptionRule{.name = "-o", .kind = Text, .valueName = "OUT", .refusal = kOutputRefusal,
               .help = "the Standard MIDI File to write (default: IN with .mid)"},
};

// The usage line and the help lines list options in this order. --port's max of 1e9 only caps the
// number, and as an Integer it refuses fractions like 1.5. --from has no bounds, since min and max
// apply only to Integer and Decimal. The flags leave refusal empty because a flag never takes a
// value, and the parser itself refuses a flag given twice.
constexpr std::array kPlayOptions{
    OptionRule{.name = "--port", .kind = Integer, .valueName = "N", .min = 0, .max = 1e9,
               .refusal = "the port must be a number from 0 up (see 'tamsel-cli ports')",
               .help = "play on sound source N of 'tamsel-cli ports' (default: the one marked)"},
    OptionRule{.name = "--from", .kind = SongTime, .valueName = "TIME",
               .refusal = "the time must be seconds (90, 12.5) or minutes and seconds (1:30, 1:02.5)",
               .help = "start at TIME, seconds (90) or m:ss (1:30), with the song's state there"},
    OptionRule{.name = "--speed", .kind = Decimal, .valueName = "X", .min = kMinSpeed, .max = kMaxSpeed, .refusal = kSpeedRefusal, .help = kSpeedHelp},
    OptionRule{.name = "--transpose", .kind = Integer, .valueName = "N", .min = -kMaxTranspose, .max = kMaxTranspose, .refusal = kTransposeRefusal,
               .help = kTransposeHelp},
    OptionRule{.name = "--volume", .kind = Integer, .valueName = "P", .min = 0, .max = 100, .refusal = kVolumeRefusal, .help = kVolumeHelp},
    OptionRule{.name = "--repeat", .kind = Flag,
               .help = "start the list again at its end; a song alone loops (between its loop points, if any)"},
    OptionRule{.name = "--shuffle", .kind = Flag, .help = "play the songs in a random order, each once before any again"},
    OptionRule{.name = "--loop", .kind = TimeRange, .valueName = "FROM-TO", .refusal = kLoopRefusal,
               .help = "play each song's stretch from FROM to TO over and over, once playback gets there"},
    OptionRule{.name = "--soundfont", .kind = Text, .valueName = "SF", .refusal = kSoundFontRefusal, .help = kSoundFontHelp},
};

// --format, --bits and --rate use choices, which replace the min-to-max check, so --bits and
// --rate need no bounds. --format matches in any letter case, and the value's text keeps the case
// as typed. --loops and --fade take their upper bounds from the render limits, which their
// refusals write as 100 and 60.
constexpr std::array kRenderOptions{
    OptionRule{.name = "-o", .kind = Text, .valueName = "OUT", .refusal = kOutputRefusal,
               .help = "the audio file to write (default: IN with the format's extension)"},
    OptionRule{.name = "--format", .kind = Text, .valueName = "wav|flac|ogg", .choices = "wav|flac|ogg",
               .refusal = "the format must be wav, flac or ogg", .help = "the kind of audio file (default: OUT's extension, else wav)"},
    OptionRule{.name = "--bits", .kind = Integer, .valueName = "16|24", .choices = "16|24", .refusal = "a WAV file's samples have 16 or 24 bits",
               .help = "a WAV file's sample size (default 16)"},
    OptionRule{.name = "--rate", .kind = Integer, .valueName = "44100|48000", .choices = "44100|48000",
               .refusal = "the sample rate must be 44100 or 48000", .help = "samples a second (default 44100)"},
    OptionRule{.name = "--soundfont", .kind = Text, .valueName = "SF", .refusal = kSoundFontRefusal, .help = kSoundFontHelp},
    OptionRule{.name = "--speed", .kind = Decimal, .valueName = "X", .min = kMinSpeed, .max = kMaxSpeed, .refusal = kSpeedRefusal, .help = kSpeedHelp},
    OptionRule{.name = "--transpose", .kind = Integer, .valueName = "N", .min = -kMaxTranspose, .max = kMaxTranspose, .refusal = kTransposeRefusal,
               .help = kTransposeHelp},
    OptionRule{.name = "--volume", .kind = Integer, .valueName = "P", .min = 0, .max = 100, .refusal = kVolumeRefusal, .help = kVolumeHelp},
    OptionRule{.name = "--mute", .kind = Channels, .valueName = "CH[,CH...]", .refusal = kChannelsRefusal,
               .help = "leave channels out (1 to 16), as the song view's mute does"},
    OptionRule{.name = "--solo", .kind = Channels, .valueName = "CH[,CH...]", .refusal = kChannelsRefusal,
               .help = "only these channels sound (a muted one still does not)"},
    OptionRule{.name = "--loop", .kind = TimeRange, .valueName = "FROM-TO", .refusal = kLoopRefusal,
               .help = "render only the stretch from FROM to TO, looped --loops times, then fade out"},
    OptionRule{.name = "--loops", .kind = Integer, .valueName = "N", .min = 1, .max = kMostLoopPasses,
               .refusal = "the number of loops must be a whole number from 1 to 100",
               .help = "times a looped song plays its loop before the fade (default 2)"},
    OptionRule{.name = "--fade", .kind = Decimal, .valueName = "S", .min = 0, .max = kLongestFadeSeconds,
               .refusal = "the fade must be a number of seconds from 0 to 60",
               .help = "seconds a looped song fades out over after its loops (default 8)"},
};

}  // namespace

// Fields go in CommandRules order: name, file placeholder, summary, options, notes and, last,
// whether many files are taken. HelpOf prints the notes exactly as written, so their line breaks
// are placed by hand.
const CommandRules kConvertRules{"convert", "IN", "Converts a Pellomar file or SMF to a Standard MIDI File.", kConvertOptions,
                                 "It never replaces IN through the default name; -o IN replaces it on purpose."};
// info has no options, so its help has no options heading and its usage shows only the file.
const CommandRules kInfoRules{"info", "FILE", "Shows a song's header values, tracks, title, copyright and comment.", {}, ""};
// The empty file placeholder means ports takes no file, so ParseCommandLine refuses any plain
// argument for it and its help leaves out the "--" note.
const CommandRules kPortsRules{"ports", "", "Lists the sound sources, the default one marked, and tries each of them.", {}, ""};
// Only play takes many files: its usage shows "FILE...", and each name is collected in
// Arguments::files.
const CommandRules kPlayRules{"play", "FILE", "Plays songs to their end, one after another; Ctrl-C stops.", kPlayOptions,
                              "Each FILE is a song, an .m3u, .m3u8 or .pls list, or a folder (its songs in name order); a song\n"
                              "that cannot be read is said and passed over. On a terminal, keys act while it plays: Space\n"
                              "pauses and resumes, the arrows move 5 s, Home starts again, n and p go to the next and the\n"
                              "previous song, + and - change the speed, q quits. Ctrl-Z stops it for the shell, which fg\n"
                              "continues; in the background it plays without touching the terminal.",
                              true};
const CommandRules kRenderRules{"render", "IN", "Renders a song to an audio file on the built-in synthesizer.", kRenderOptions,
                                "A song that marks its own loop (controller 111, or markers loopStart and loopEnd) plays\n"
                                "through it --loops times and then fades out over --fade seconds, as --loop does."};

std::span<const CommandRules* const> AllCommands()
{
    // The array holds only the addresses of the rules, so it can be constexpr. As a function-local
    // static it outlives every span returned, and its order is the order in which --help lists the
    // commands.
    static constexpr std::array<const CommandRules*, 5> kAll{&kConvertRules, &kInfoRules, &kPortsRules, &kPlayRules, &kRenderRules};
    return kAll;
}

}  // namespace tamsel::cli
