/*
 * Converts one song file to a Standard MIDI File. It reads the command line, picks the output
 * path, refuses a default path that would overwrite the input, loads the song through LoadSong and
 * saves it. The exit status is 1 when nothing is written, 2 for a usage problem, 3 when the file
 * is written despite read faults, and 0 otherwise.
 */
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/load_song.h"
#include "cli/remove_on_signal.h"
#include "cli/shown_name.h"
#include "io/file.h"
#include "songfile/song_file.h"

namespace tamsel::cli {

namespace {

// Whether writing `output` would replace `input` itself, by name or as the
// same file under another name.
bool SameFile(const std::filesystem::path& input, const std::filesystem::path& output)
{
    // Lexical normalisation matches names such as "a/./song.mid" and "a/song.mid" without touching
    // the disk, so it works even when the output does not exist yet.
    if (input.lexically_normal() == output.lexically_normal()) return true;
    std::error_code error;
    // equivalent sets an error when either path is missing, for example an output not yet made;
    // that case counts as not the same file.
    return std::filesystem::equivalent(input, output, error) && !error;
}

}  // namespace

int RunConvert(std::span<const std::string_view> args)
{
    int exitStatus = kExitOk;
    const std::optional<Arguments> arguments = ReadCommandLine(kConvertRules, args, exitStatus);
    if (!arguments) return exitStatus;
    const OptionValue* output = arguments->Find("-o");
    const std::filesystem::path inPath(arguments->file);
    // Without -o, "song.pel" becomes "song.mid", but an input already named "song.mid" maps onto
    // itself, which the check below catches.
    const std::filesystem::path outPath = output ? std::filesystem::path(output->text) : std::filesystem::path(inPath).replace_extension(".mid");
    // Only an -o that names the input replaces it; the default name never does.
    if (!output && SameFile(inPath, outPath)) {
        std::fprintf(stderr,
                     "tamsel-cli convert: the output file would be the input file %s itself; nothing written\n"
                     "(give -o %s to replace it on purpose, or -o with another name)\n",
                     ShownName(inPath).c_str(), ShownName(inPath).c_str());
        return kExitUsage;
    }

    std::optional<LoadedSong> loaded = LoadSong(inPath, "; nothing written");
    if (!loaded) return kExitNothingWritten;
    try {
        // The watch is handed to the save and ends with this try block, so it covers only the
        // writing.
        RemoveTemporaryOnSignal watch;
        SaveStandardMidiFile(loaded->song, outPath, &watch);
    } catch (const FileError& error) {
        std::fprintf(stderr, "tamsel-cli: %s; nothing written\n", ShownError(error).c_str());
        return kExitNothingWritten;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tamsel-cli: cannot write %s: %s; nothing written\n", ShownName(outPath).c_str(), error.what());
        return kExitNothingWritten;
    }
    // Read faults do not stop the conversion; after a successful write they only turn the status
    // into 3.
    return loaded->hadFaults ? kExitWrittenWithFaults : kExitOk;
}

}  // namespace tamsel::cli
