#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace tamsel {
namespace {

// Each shared library the dynamic loader mapped into a process, by the name
// it was asked for, with the file that asked for it (a program or library
// that needs it, or one that opened it at run time).
using Loaded = std::map<std::string, std::string>;

// Runs tamsel-cli with `args` in `folder` under the loader's debugging
// output; what it mapped, or nullopt when it did not exit with 0.
std::optional<Loaded> RunAndListLibraries(const std::vector<std::string>& args, const std::filesystem::path& folder)
{
    const std::filesystem::path log = folder / "loader";
    std::vector<std::string> environment{"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log.string()};
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("LD_DEBUG")) environment.emplace_back(*entry);
    std::vector<std::string> argv{TAMSEL_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvPointers, envPointers;
    for (std::string& arg : argv) argvPointers.push_back(arg.data());
    argvPointers.push_back(nullptr);
    for (std::string& entry : environment) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, TAMSEL_CLI, &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;

    // "file=NAME [0];  needed by FILE [0]" or "... dynamically loaded by FILE [0]"
    // names who asked; "file=NAME [0];  generating link map" follows only
    // when NAME was not mapped yet (a lookup of what is mapped stops short).
    static const std::regex asked(R"(file=(\S+) \[\d+\];\s+(?:needed|dynamically loaded) by (\S+) )");
    static const std::regex mapped(R"(file=(\S+) \[\d+\];\s+generating link map)");
    Loaded loaded;
    std::map<std::string, std::string> askedBy;
    std::ifstream in(log.string() + "." + std::to_string(pid));
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_search(line, match, asked))
            askedBy[match[1]] = match[2];
        else if (std::regex_search(line, match, mapped))
            loaded[match[1]] = askedBy[match[1]];
    }
    return loaded;
}

// The loaded library whose name starts with `prefix` ("libjack.so"), if any.
std::optional<std::string> Find(const Loaded& loaded, std::string_view prefix)
{
    for (const auto& [name, by] : loaded)
        if (std::filesystem::path(name).filename().string().starts_with(prefix)) return name;
    return std::nullopt;
}

// Whether `name` came in only because FluidSynth needs it, directly or
// through a library FluidSynth needs.
bool BroughtByFluidSynth(const Loaded& loaded, std::string name)
{
    for (int depth = 0; depth < 16; ++depth) {
        const auto entry = loaded.find(name);
        if (entry == loaded.end()) return false;
        const std::string by = std::filesystem::path(entry->second).filename().string();
        if (by.starts_with("libfluidsynth.so")) return true;
        name = by;
    }
    return false;
}

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class LibraryLoadingTest : public ::testing::TestWithParam<CommandCase> {};

// Converting, showing and rendering a song use no MIDI port, so JACK (with
// Berkeley DB), RtMidi and ALSA must not be loaded for them: loading them
// cost every run of these commands about a millisecond. A render loads
// FluidSynth, which needs JACK and ALSA itself; Tamsel must not add them.
TEST_P(LibraryLoadingTest, CommandsWithoutAPortLoadNoMidiPortLibrary)
{
    test::TempFolder folder;
    // One drum note: a song of its own, so that a clone alone runs this too.
    std::ofstream(folder / "song.mid", std::ios::binary)
        << std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\x0D\0\x99\x24\x64\x83\x60\x89\x24\0\0\xFF\x2F\0", 35);
    const std::optional<Loaded> loaded = RunAndListLibraries(GetParam().args, folder.Path());
    ASSERT_TRUE(loaded) << "tamsel-cli failed";
    ASSERT_TRUE(Find(*loaded, "libc.so")) << "the loader's output was not read";
    for (const char* library : {"libjack.so", "librtmidi.so", "libasound.so", "libdb-"}) {
        const std::optional<std::string> name = Find(*loaded, library);
        if (!name) continue;
        EXPECT_TRUE(BroughtByFluidSynth(*loaded, *name)) << *name << " loaded at the request of " << loaded->at(*name);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, LibraryLoadingTest,
                         ::testing::Values(CommandCase{"convert", {"convert", "song.mid", "-o", "out.mid"}},
                                           CommandCase{"info", {"info", "song.mid"}},
                                           CommandCase{"render", {"render", "song.mid", "-o", "out.wav"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamsel
