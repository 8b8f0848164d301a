#include <array>

#include "cli/command_line.h"

namespace tamsel::cli {

namespace {

using enum ValueKind;

constexpr const char* kSoundFontHelp = "the built-in synthesizer's SoundFont (.sf2 or .sf3) for this run";
constexpr const char* kSpeedHelp = "0.25 to 4 times the song's tempo (default 1)";
constexpr const char* kTransposeHelp = "move the notes -12 to 12 semitones; channel 10 (drums) stays";
constexpr const char* kSpeedRefusal = "the speed must be a number from 0.25 to 4 (like 1.5)";
constexpr const char* kTransposeRefusal = "the transposition must be a whole number of semitones from -12 to 12";
constexpr const char* kSoundFontRefusal = "the SoundFont's file name must not be empty";
constexpr const char* kOutputRefusal = "the output file's name must not be empty";

constexpr std::array kConvertOptions{
    OptionRule{"-o", Text, "OUT", 0, 0, "", kOutputRefusal, "the Standard MIDI File to write (default: IN with .mid)"},
};

constexpr std::array kPlayOptions{
    OptionRule{"--port", Integer, "N", 0, 1e9, "", "the port must be a number from 0 up (see 'tamsel-cli ports')",
               "play on sound source N of 'tamsel-cli ports' (default: the one marked)"},
    OptionRule{"--from", SongTime, "TIME", 0, 0, "", "the time must be seconds (90, 12.5) or minutes and seconds (1:30, 1:02.5)",
               "start at TIME, seconds (90) or m:ss (1:30), with the song's state there"},
    OptionRule{"--speed", Decimal, "X", 0.25, 4, "", kSpeedRefusal, kSpeedHelp},
    OptionRule{"--transpose", Integer, "N", -12, 12, "", kTransposeRefusal, kTransposeHelp},
    OptionRule{"--volume", Integer, "P", 0, 100, "", "the volume must be a whole number from 0 to 100",
               "master volume, 0 to 100 % (default 100)"},
    OptionRule{"--repeat", Flag, "", 0, 0, "", "", "start again at the song's end"},
    OptionRule{"--soundfont", Text, "SF", 0, 0, "", kSoundFontRefusal, kSoundFontHelp},
};

constexpr std::array kRenderOptions{
    OptionRule{"-o", Text, "OUT", 0, 0, "", kOutputRefusal,
               "the audio file to write (default: IN with the format's extension)"},
    OptionRule{"--format", Text, "wav|flac|ogg", 0, 0, "wav|flac|ogg", "the format must be wav, flac or ogg",
               "the kind of audio file (default: OUT's extension, else wav)"},
    OptionRule{"--bits", Integer, "16|24", 0, 0, "16|24", "a WAV file's samples have 16 or 24 bits", "a WAV file's sample size (default 16)"},
    OptionRule{"--rate", Integer, "44100|48000", 0, 0, "44100|48000", "the sample rate must be 44100 or 48000",
               "samples a second (default 44100)"},
    OptionRule{"--soundfont", Text, "SF", 0, 0, "", kSoundFontRefusal, kSoundFontHelp},
    OptionRule{"--speed", Decimal, "X", 0.25, 4, "", kSpeedRefusal, kSpeedHelp},
    OptionRule{"--transpose", Integer, "N", -12, 12, "", kTransposeRefusal, kTransposeHelp},
};

}  // namespace

const CommandRules kConvertRules{"convert", "IN", "Converts a Pellomar file or SMF to a Standard MIDI File.", kConvertOptions,
                                 "It never replaces IN through the default name; -o IN replaces it on purpose."};
const CommandRules kInfoRules{"info", "FILE", "Shows a song's header values, tracks, title, copyright and comment.", {}, ""};
const CommandRules kPortsRules{"ports", "", "Lists the sound sources, the default one marked, and tries each of them.", {}, ""};
const CommandRules kPlayRules{"play", "FILE", "Plays a song to its end; Ctrl-C stops.", kPlayOptions,
                              "On a terminal, keys act while it plays: Space pauses and resumes, the arrows move 5 s,\n"
                              "Home starts again, + and - change the speed, q quits. Ctrl-Z stops it for the shell,\n"
                              "which fg continues; in the background it plays without touching the terminal."};
const CommandRules kRenderRules{"render", "IN", "Renders a song to an audio file on the built-in synthesizer.", kRenderOptions, ""};

std::span<const CommandRules* const> AllCommands()
{
    static constexpr std::array<const CommandRules*, 5> kAll{&kConvertRules, &kInfoRules, &kPortsRules, &kPlayRules, &kRenderRules};
    return kAll;
}

}  // namespace tamsel::cli
