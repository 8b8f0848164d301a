/*
 * Drives the built tamsel-cli end to end: each test writes its inputs into a fresh temporary
 * folder, spawns the program there with stdout and stderr sent to hidden capture files, and then
 * checks the exit code, both texts and the files left behind. CliTest's Start spawns the process
 * and Finish reaps it, with a one-minute guard against hangs, reading and then deleting the
 * capture files. Run joins the two, and RunAsUser drops root so that file permissions still bite.
 * The helper functions build Standard MIDI byte strings and read rendered WAV and FLAC files back:
 * their bit depth, samples and peak. The expectations treat exit 2 as an unusable command line, 1
 * as a failure, 3 as warnings after which the output is still written, and minus a signal number
 * as a process ended by that signal.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/smf_codec.h"
#include "output/fluid_synth_setup.h"
#include "support/cut_soundfont.h"
#include "support/temp_folder.h"

// environ is handed to every spawned CLI, so a test's setenv or unsetenv just before Run reaches
// the child process.
extern char** environ;

namespace tamsel {
namespace {

using namespace std::literals;
using ::testing::HasSubstr;
using ::testing::Not;

// exitCode stays -1 when the spawn failed or the run hung; a process ended by a signal gets minus
// that signal's number, so SIGTERM gives -15.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built tamsel-cli for real, in `folder`, with its output streams in files.
class CliTest : public ::testing::Test {
protected:
    // m_Temp must stay declared above m_Folder: members initialise in declaration order, and
    // m_Folder copies m_Temp's path.
    test::TempFolder m_Temp;
    const std::filesystem::path m_Folder = m_Temp.Path();

    // Replaces the named file in the test folder with exactly these bytes; embedded NULs survive
    // because string_view carries its own size.
    void Write(const std::string& name, std::string_view bytes) const
    {
        std::ofstream(m_Folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    [[nodiscard]] std::string Read(const std::string& name) const
    {
        // A missing file leaves the stream failed and the iterator range empty, so Read returns ""
        // rather than throwing; WavData and the exact-equality checks rely on this.
        std::ifstream in(m_Folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Tests use this to prove that a failed or refused run wrote nothing under the expected name.
    [[nodiscard]] bool Exists(const std::string& name) const { return std::filesystem::exists(m_Folder / name); }

    // Runs the CLI as the user nobody where we are root, who may write any file.
    Outcome RunAsUser(const std::vector<std::string>& args) const
    {
        // Without root, no uid change is possible or needed, so the CLI runs as the current user.
        if (::getuid() != 0) return Run(args);
        // The folder is opened to everyone so that uid 65534 can still create and rename files in
        // it; only each file's own mode can then refuse a write.
        std::filesystem::permissions(m_Folder, std::filesystem::perms::all);
        // setpriv takes its own options, then the CLI's path, then the CLI's arguments, so setpriv
        // is the spawned program and it runs the CLI in turn.
        std::vector<std::string> wrapped{"--reuid=65534", "--regid=65534", "--clear-groups", TAMSEL_CLI};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return Run(wrapped, "/usr/bin/setpriv");
    }

    // Starts the CLI without waiting; its exit status through Finish.
    pid_t Start(const std::vector<std::string>& args, const char* program = TAMSEL_CLI) const
    {
        // The capture files sit in the test folder itself; Finish deletes them, and listings taken
        // while a run is going skip them by name.
        const std::string outPath = (m_Folder / ".stdout").string();
        const std::string errPath = (m_Folder / ".stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the child in the order they were added. O_TRUNC empties both
        // captures on each run, so text from an earlier run cannot leak into this one.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child changes into the test folder, so relative names in args, such as song.pmr or
        // o/x.wav, resolve there; the program path is used as given.
        posix_spawn_file_actions_addchdir_np(&actions, m_Folder.c_str());
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        // The pointers refer into argv's strings, which must outlive posix_spawn; argv lives until
        // Start returns, after the spawn.
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn returns an error number instead of setting errno; any nonzero result becomes
        // pid -1, which Finish turns into a default Outcome.
        const int spawned = posix_spawn(&pid, program, &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    // Waits for the CLI started last, killing it when it hangs.
    Outcome Finish(pid_t pid) const
    {
        Outcome outcome;
        // With no process to wait for, the Outcome keeps exitCode -1 and empty texts.
        if (pid < 0) return outcome;
        int status = 0;
        // Its end is an event on a process descriptor; a minute without it is a hang.
        const int ending = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        // When pidfd_open fails, the timed poll is skipped and the waitpid below blocks with no
        // time limit.
        if (ending >= 0) {
            pollfd ended{.fd = ending, .events = POLLIN, .revents = 0};
            int polled = 0;
            // The poll is retried on EINTR, so a signal to the test process counts neither as the
            // end nor as a hang; 60'000 ms is the one-minute limit.
            while ((polled = ::poll(&ended, 1, 60'000)) < 0 && errno == EINTR) {
            }
            ::close(ending);
            // A poll result of 0 means the minute passed: the child is killed and reaped so no
            // zombie is left, "(hung)" names the failure, and exitCode stays -1. The captures stay
            // until the next Start truncates them.
            if (polled == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                outcome.err = "(hung)";
                return outcome;
            }
        }
        ::waitpid(pid, &status, 0);
        // waitpid without WUNTRACED reports only exits and killing signals, so the status is
        // either WEXITSTATUS or minus WTERMSIG, as Outcome describes.
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        outcome.out = Read(".stdout");
        outcome.err = Read(".stderr");
        // The captures are removed so that later directory listings, such as the exact one in
        // FailsClearlyWritingNothing, see only the test's own files.
        std::filesystem::remove(m_Folder / ".stdout");
        std::filesystem::remove(m_Folder / ".stderr");
        return outcome;
    }

    // Start then Finish. Because every run shares the same capture file names, only one CLI may
    // run at a time in a folder.
    Outcome Run(const std::vector<std::string>& args, const char* program = TAMSEL_CLI) const
    {
        return Finish(Start(args, program));
    }

};

// Converting kSmallPellomar must give exactly kSmallPellomarSmf, byte for byte. The s suffix keeps
// the embedded NUL bytes that a plain literal would cut off.
const std::string kSmallPellomar = "PLMR\r\nTimeBase=480\r\n1=A\r\n";
const std::string kSmallPellomarSmf =
    "MThd\0\0\0\6\0\0\0\1\1\xE0"
    "MTrk\0\0\0\x14"
    "\0\xFF\3\0" "\0\xFF\2\0" "\0\x90\x3C\x7F" "\x78\x80\x3C\x40" "\0\xFF\x2F\0"s;
// A data byte where a status byte is due, with no status before it.
const std::string kBrokenSmf = "MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\x3C\x40\0"s;

// A clean convert prints nothing to stderr and exits 0.
TEST_F(CliTest, ConvertWritesPellomarAsSmf)
{
    Write("song.pmr", kSmallPellomar);
    const Outcome outcome = Run({"convert", "song.pmr", "-o", "out.mid"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(Read("out.mid"), kSmallPellomarSmf);
}

// Three naming rules are checked here. Only the last extension is swapped (song.v2.pmr gives
// song.v2.mid). -o may come before the input. A name with no extension gets .mid appended (bare
// gives bare.mid).
TEST_F(CliTest, ConvertNamesOutputAfterInput)
{
    Write("song.v2.pmr", kSmallPellomar);
    Write("bare", kSmallPellomar);
    EXPECT_EQ(Run({"convert", "song.v2.pmr"}).exitCode, 0);
    EXPECT_EQ(Read("song.v2.mid"), kSmallPellomarSmf);
    EXPECT_EQ(Run({"convert", "-o", "first.mid", "bare"}).exitCode, 0);
    EXPECT_EQ(Read("first.mid"), kSmallPellomarSmf);
    EXPECT_EQ(Run({"convert", "bare"}).exitCode, 0);
    EXPECT_EQ(Read("bare.mid"), kSmallPellomarSmf);
}

// A file written by WriteStandardMidi survives a convert unchanged, so the output must equal the
// same encoding of the same song.
TEST_F(CliTest, ConvertRewritesSmf)
{
    CMidi song(2, 96);
    song.AddMsgTail(0, 1, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    song.AddMsgTail(96, 1, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    Write("in.mid", WriteStandardMidi(song));
    EXPECT_EQ(Run({"convert", "in.mid", "-o", "out.mid"}).exitCode, 0);
    EXPECT_EQ(Read("out.mid"), WriteStandardMidi(song));
}

// Exit 3 marks a run that warned yet still wrote out.mid; only the message prefix is matched,
// because the fault's offset is left open.
TEST_F(CliTest, ConvertWarnsAboutFaultsAndStillWrites)
{
    Write("broken.mid", kBrokenSmf);
    const Outcome outcome = Run({"convert", "broken.mid", "-o", "out.mid"});
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_THAT(outcome.err, HasSubstr("warning: broken.mid: an event cannot be read, or the file ends too soon (offset "));
    EXPECT_TRUE(Exists("out.mid"));
}

// A damaged file is read as far as it goes, `info` shows it and `convert`
// saves it; each fault is told once, in English.
TEST_F(CliTest, ReadFaultsArePrintedInEnglish)
{
    // Builds a valid two-track song and changes only the header's format and division, so that for
    // the first two cases the header alone is odd.
    const auto smf = [](std::uint16_t format, std::uint16_t division) {
        CMidi song(2, division);
        song.m_Header.m_Format = format;
        song.AddMsgTail(0, 1, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
        song.AddMsgTail(96, 1, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
        return WriteStandardMidi(song);
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string warning;
        bool savedAsItStands;  // only the header was odd
    };
    const Case cases[] = {
        {"unknown format", smf(3, 96), "unknown format (not 0, 1 or 2); the tracks are read all the same (offset 8)", true},
        {"unknown frame rate", smf(1, 0xE628), "unknown SMPTE frame rate (not 24, 25, 29 or 30 frames a second) (offset 12)",
         true},
        {"unreadable event", kBrokenSmf, "an event cannot be read, or the file ends too soon (offset ", false},
        {"no end of track", "MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\x90\x3C\x40"s,
         "the events of a track do not fill its declared length, or its end-of-track event is missing (offset 26)", false},
    };
    for (const Case& c : cases) {
        for (const char* command : {"info", "convert"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            Write("odd.mid", c.bytes);
            // "info" runs before "convert" on the same bytes, so out.mid exists from the convert
            // by the time the savedAsItStands check runs after the inner loop.
            const Outcome outcome = command == "info"sv ? Run({"info", "odd.mid"}) : Run({"convert", "odd.mid", "-o", "out.mid"});
            EXPECT_EQ(outcome.exitCode, 3);
            EXPECT_THAT(outcome.err, HasSubstr("tamsel-cli: warning: odd.mid: " + c.warning));
            // Every stderr byte must lie in 1..0x7E. With a signed char, bytes of 0x80 and up fail
            // ch > 0; with an unsigned char they fail ch < 0x7F. Either way any non-ASCII byte
            // fails.
            EXPECT_TRUE(std::all_of(outcome.err.begin(), outcome.err.end(), [](char ch) { return ch > 0 && ch < 0x7F; }))
                << outcome.err;
        }
        // Only header-only faults are copied as they stand; an unreadable event or a missing end
        // of track changes what the convert writes.
        if (c.savedAsItStands) {
            EXPECT_EQ(Read("out.mid"), c.bytes);
        }
    }
}

// Every [%7] before a long text carries all of it, so this 2 MB file asks
// for texts of 260 MB, past what one song may hold.
TEST_F(CliTest, ConvertRefusesASongTooLargeToLoad)
{
    std::string line;
    for (int i = 0; i < 130; ++i) line += "[%7]";
    // 2 << 20 gives 2,097,152 'x' in one long text, put after 130 copies of [%7].
    Write("huge.pmr", "PLMR\r\n1=" + line + "[%7:" + std::string(std::size_t{2} << 20, 'x') + "]\r\n");
    const Outcome outcome = Run({"convert", "huge.pmr"});
    // The refusal has exit 1 and no huge.mid, and its message must be the program's own rather
    // than the system text "File too large".
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("huge.pmr: the song is too large to load"));
    EXPECT_THAT(outcome.err, Not(HasSubstr("File too large")));
    EXPECT_FALSE(Exists("huge.mid"));
}

// One unusable command line, with the exit code and a substring of stderr it must produce.
struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

// Lets googletest show a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Inherits CliTest's folder and Run; its parameters come from the INSTANTIATE_TEST_SUITE_P below.
class CliFailureTest : public CliTest, public ::testing::WithParamInterface<FailureCase> {};

// Each run starts with song.pmr, notes.txt and broken.mid in the folder.
TEST_P(CliFailureTest, FailsClearlyWritingNothing)
{
    Write("song.pmr", kSmallPellomar);
    Write("notes.txt", "not a song");
    Write("broken.mid", kBrokenSmf);
    const Outcome outcome = Run(GetParam().args);
    EXPECT_EQ(outcome.exitCode, GetParam().exitCode);
    EXPECT_THAT(outcome.err, HasSubstr(GetParam().message));
    // A failing run prints nothing on stdout.
    EXPECT_EQ(outcome.out, "");
    std::vector<std::string> names;
    // Finish has already removed .stdout and .stderr, so the folder must hold exactly the three
    // seeded files: no output and no temporary file left over. The names are sorted so the
    // comparison does not depend on directory order.
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"broken.mid", "notes.txt", "song.pmr"}));
}

// The song-time cases (PlayFromPastTheEnd, the loop cases) expect the seeded song's end to be
// reported as 0:00. Exit 2 goes with a wrong option, value or count of files; exit 1 goes with a
// file, SoundFont or folder that fails.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliFailureTest,
    ::testing::Values(
        FailureCase{"UnknownKind", {"convert", "notes.txt"}, 1, "neither a Standard MIDI File nor a Pellomar file"},
        FailureCase{"MissingInput", {"convert", "gone.pmr"}, 1, "cannot open gone.pmr: No such file or directory"},
        FailureCase{"InputIsFolder", {"convert", "."}, 1, "cannot open"},
        FailureCase{"OutputFolderMissing", {"convert", "song.pmr", "-o", "no/out.mid"}, 1, "no/out.mid"},
        FailureCase{"NoInput", {"convert"}, 2, "convert: no input file (IN)\nusage: tamsel-cli convert IN [-o OUT]"},
        FailureCase{"TwoInputs", {"convert", "song.pmr", "notes.txt"}, 2, "more than one input file: song.pmr and notes.txt"},
        FailureCase{"OutputWithoutName", {"convert", "song.pmr", "-o"}, 2, "-o needs a value (OUT)"},
        FailureCase{"OutputEmpty", {"convert", "song.pmr", "-o", ""}, 2, "-o '': the output file's name must not be empty"},
        FailureCase{"OutputTwice", {"convert", "song.pmr", "-o", "a.mid", "-o", "b.mid"}, 2, "-o given twice (a.mid, then b.mid)"},
        FailureCase{"UnknownOption", {"convert", "--fast", "song.pmr"}, 2, "unknown option --fast"},
        FailureCase{"InfoUnknownKind", {"info", "notes.txt"}, 1, "neither a Standard MIDI File nor a Pellomar file"},
        FailureCase{"InfoMissing", {"info", "gone.mid"}, 1, "cannot open gone.mid"},
        FailureCase{"InfoNoFile", {"info"}, 2, "info: no input file (FILE)\nusage: tamsel-cli info FILE"},
        FailureCase{"InfoTwoFiles", {"info", "song.pmr", "broken.mid"}, 2, "more than one input file: song.pmr and broken.mid"},
        FailureCase{"InfoUnknownOption", {"info", "-x", "song.pmr"}, 2, "info: unknown option -x"},
        FailureCase{"PortsArgument", {"ports", "song.pmr"}, 2, "ports: unexpected argument song.pmr"},
        FailureCase{"UnknownCommand", {"playy", "song.pmr"}, 2, "unknown command 'playy'"},
        FailureCase{"RenderUnknownKind", {"render", "notes.txt"}, 1, "neither a Standard MIDI File nor a Pellomar file"},
        FailureCase{"RenderDoubleDashEndsOptions", {"render", "--", "-gone.mid"}, 1, "cannot open -gone.mid"},
        FailureCase{"RenderUnknownFormat", {"render", "song.pmr", "--format", "mp3"}, 2, "--format mp3: the format must be wav, flac or ogg"},
        FailureCase{"RenderRate", {"render", "song.pmr", "--rate", "22050"}, 2, "--rate 22050: the sample rate must be 44100 or 48000"},
        FailureCase{"RenderBits", {"render", "song.pmr", "--bits", "8"}, 2, "--bits 8: a WAV file's samples have 16 or 24 bits"},
        FailureCase{"RenderSpeed", {"render", "song.pmr", "--speed", "fast"}, 2, "--speed fast: the speed must be a number from 0.25 to 4"},
        FailureCase{"RenderSpeedWithExponent", {"render", "song.pmr", "--speed", "1e0"}, 2, "--speed 1e0: the speed must be"},
        FailureCase{"RenderTranspose", {"render", "song.pmr", "--transpose", "13"}, 2, "--transpose 13: the transposition must be"},
        FailureCase{"RenderVolume", {"render", "song.pmr", "--volume", "101"}, 2, "--volume 101: the volume must be a whole number"},
        FailureCase{"RenderMuteChannelZero", {"render", "song.pmr", "--mute", "0"}, 2,
                    "--mute 0: the channels must be numbers from 1 to 16, separated by commas"},
        FailureCase{"RenderSoloChannelSeventeen", {"render", "song.pmr", "--solo", "2,17"}, 2, "--solo 2,17: the channels must be"},
        FailureCase{"RenderMuteEmptyItem", {"render", "song.pmr", "--mute", "1,,2"}, 2, "--mute 1,,2: the channels must be"},
        FailureCase{"RenderMuteTrailingComma", {"render", "song.pmr", "--mute", "1,"}, 2, "--mute 1,: the channels must be"},
        FailureCase{"RenderMuteTwice", {"render", "song.pmr", "--mute", "1", "--mute", "2"}, 2, "--mute given twice (1, then 2)"},
        FailureCase{"RenderOptionTwice", {"render", "song.pmr", "--speed", "2", "--speed", "3"}, 2, "--speed given twice (2, then 3)"},
        FailureCase{"RenderNoValue", {"render", "song.pmr", "--soundfont"}, 2, "--soundfont needs a value (SF)"},
        FailureCase{"RenderBitsForOgg", {"render", "song.pmr", "-o", "x.ogg", "--bits", "24"}, 2,
                    "--bits 24: Ogg Vorbis has no bit depth"},
        FailureCase{"RenderBitsForOggFormat", {"render", "song.pmr", "--format", "ogg", "--bits", "16"}, 2,
                    "--bits 16: Ogg Vorbis has no bit depth"},
        FailureCase{"RenderBadSoundFont", {"render", "song.pmr", "--soundfont", "notes.txt"}, 1,
                    "cannot load the SoundFont notes.txt"},
        FailureCase{"RenderOutputFolderMissing", {"render", "song.pmr", "-o", "no/out.wav"}, 1, "no/out.wav"},
        FailureCase{"RenderOverInput", {"render", "song.pmr", "-o", "./song.pmr"}, 1, "would replace the song itself"},
        FailureCase{"PlayBadSoundFont", {"play", "song.pmr", "--soundfont", "gone.sf2"}, 1,
                    "cannot load the SoundFont gone.sf2"},
        FailureCase{"PlaySpeed", {"play", "song.pmr", "--speed", "5"}, 2, "play: --speed 5: the speed must be a number from 0.25 to 4"},
        FailureCase{"PlaySpeedWithExponent", {"play", "song.pmr", "--speed", "1e0"}, 2, "--speed 1e0: the speed must be"},
        FailureCase{"PlayTranspose", {"play", "song.pmr", "--transpose", "+13"}, 2, "--transpose +13: the transposition must be"},
        FailureCase{"PlayVolume", {"play", "song.pmr", "--volume", "101"}, 2, "--volume 101: the volume must be a whole number from 0 to 100"},
        FailureCase{"PlayPort", {"play", "song.pmr", "--port", "x"}, 2, "--port x: the port must be a number from 0 up"},
        FailureCase{"PlayFrom", {"play", "song.pmr", "--from", "1:75"}, 2, "--from 1:75: the time must be seconds"},
        FailureCase{"PlayNoSuchPort", {"play", "song.pmr", "--port", "9"}, 2, "--port 9: there is no such port"},
        FailureCase{"PlayFromPastTheEnd", {"play", "song.pmr", "--from", "5"}, 2, "--from 5: the song ends before that, at 0:00"},
        FailureCase{"PlayFlagTwice", {"play", "song.pmr", "--repeat", "--repeat"}, 2, "--repeat given twice"},
        FailureCase{"PlayUnknownOption", {"play", "song.pmr", "--loud"}, 2, "play: unknown option --loud"},
        FailureCase{"PlayLoopBackwards", {"play", "song.pmr", "--loop", "1:30-1:00"}, 2,
                    "--loop 1:30-1:00: the loop must be two song times, the second after the first, joined by '-'"},
        FailureCase{"PlayLoopOneTime", {"play", "song.pmr", "--loop", "90"}, 2, "--loop 90: the loop must be two song times"},
        FailureCase{"PlayLoopEmpty", {"play", "song.pmr", "--loop", "5-5"}, 2, "--loop 5-5: the loop must be two song times"},
        FailureCase{"PlayLoopPastTheEnd", {"play", "song.pmr", "--loop", "5-6"}, 2, "--loop 5-6: the song ends before that, at 0:00"},
        FailureCase{"PlayMissingList", {"play", "gone.m3u"}, 1, "cannot open gone.m3u"},
        FailureCase{"PlayShuffleTwice", {"play", "song.pmr", "--shuffle", "--shuffle"}, 2, "--shuffle given twice"},
        FailureCase{"RenderLoopNegative", {"render", "song.pmr", "--loop", "-1-2"}, 2, "--loop -1-2: the loop must be two song times"},
        FailureCase{"RenderLoopPastTheEnd", {"render", "song.pmr", "--loop", "0:05-0:06"}, 2,
                    "render: --loop 0:05-0:06: the song ends before that, at 0:00"},
        FailureCase{"RenderLoopsZero", {"render", "song.pmr", "--loops", "0"}, 2,
                    "--loops 0: the number of loops must be a whole number from 1 to 100"},
        FailureCase{"RenderLoopsFraction", {"render", "song.pmr", "--loops", "1.5"}, 2, "--loops 1.5: the number of loops must be"},
        FailureCase{"RenderFadeTooLong", {"render", "song.pmr", "--fade", "61"}, 2, "--fade 61: the fade must be a number of seconds from 0 to 60"},
        FailureCase{"RenderFadeNegative", {"render", "song.pmr", "--fade", "-1"}, 2, "--fade -1: the fade must be"}));

// A name is printed as it is, but for what would act on the terminal: an
// escape sequence in a file's name once recoloured or retitled it, and a
// list's 10 MB line was echoed whole.
TEST_F(CliTest, NamesReachTheTerminalEscapedAndCut)
{
    // list is written to list.m3u only when it is non-empty; every string in said must appear in
    // stderr.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string list;  // list.m3u's text, when the case has one
        std::vector<std::string> said;
    };
    // 5 + 10,000,000 + 7 = 10,000,012 characters, far past any file name length, so opening it
    // fails and its echo must be cut to a start, "...", and an end.
    const std::string longName = "start" + std::string(10'000'000, 'x') + "end.mid";
    const std::vector<Case> cases{
        {"an escape sequence on the command line", {"info", "\x1B[31mred\x07.mid"}, "",
         {"cannot open \\x1B[31mred\\x07.mid: No such file or directory"}},
        {"UTF-8 stays as it is", {"info", "\xE6\x9B\xB2.mid"}, "", {"cannot open \xE6\x9B\xB2.mid: No such"}},
        {"a C1 control and a byte that is no UTF-8", {"convert", "a\xC2\x9B" "2J\xFF.pmr"}, "",
         {"cannot open a\\xC2\\x9B2J\\xFF.pmr"}},
        {"a text-turning character", {"info", "gnp.\xE2\x80\xAEmid"}, "", {"cannot open gnp.\\xE2\\x80\\xAEmid"}},
        {"an unknown command", {"\x1B]0;owned\x07"}, "", {"unknown command '\\x1B]0;owned\\x07'"}},
        {"an option's value", {"render", "x.mid", "--format", "\x1B[2J"}, "", {"--format \\x1B[2J: the format must be"}},
        {"a name in a list", {"play", "list.m3u"}, "\x1B]0;owned\x07.mid\n", {"\\x1B]0;owned\\x07.mid: No such file or directory; passed over"}},
        {"a 10 MB line of a list", {"play", "list.m3u"}, longName + "\n",
         {"startxxx", "xxx...xxx", "xxxend.mid: File name too long; passed over"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A list.m3u left by an earlier case stays in the folder, but each case that uses one
        // writes its own text first.
        if (!c.list.empty()) Write("list.m3u", c.list);
        const Outcome outcome = Run(c.args);
        EXPECT_NE(outcome.exitCode, 0);
        for (const std::string& said : c.said) EXPECT_THAT(outcome.err, HasSubstr(said));
        // The four raw sequences the cases use (escape, bell, the C1 control and the text-turning
        // character) must reach stderr in no case; the expected texts show them spelled out as
        // \xNN.
        for (const char* control : {"\x1B", "\x07", "\xC2\x9B", "\xE2\x80\xAE"})
            EXPECT_THAT(outcome.err, Not(HasSubstr(control)));
        // The cap of 2,000 bytes proves that the 10 MB name was shortened, not echoed whole.
        EXPECT_LT(outcome.err.size(), 2'000u);
    }
}

// What of a list cannot be played is said by its line, in words of its own.
TEST_F(CliTest, PlaySaysWhatOfAListCannotBePlayed)
{
    struct Case {
        const char* list;
        std::string text;
        // When size is nonzero, resize_file grows the file past its text, so a list that is too
        // large needs no 64 MB write.
        std::uintmax_t size;  // the file made this large, when more than its text
        std::string said;
    };
    const Case cases[] = {
        {"remote.pls", "[playlist]\nFile1=http://example.com/a.mid\nFile2=file://elsewhere/b.mid\n", 0,
         "remote.pls, line 3: not a local file; left out"},
        {"nul.m3u", "a\0.mid\n"s, 0, "nul.m3u, line 1: the line holds a NUL byte; left out"},
        {"huge.m3u", "a.mid\n", (std::uintmax_t{64} << 20) + 1, "huge.m3u: it is too large for a list; nothing of it is played"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Write(c.list, c.text);
        // (64 << 20) + 1 = 67,108,865 bytes, one byte past 64 MiB.
        if (c.size > 0) std::filesystem::resize_file(m_Folder / c.list, c.size);
        const Outcome outcome = Run({"play", c.list});
        // Each list leaves no playable song, so play ends with exit 1 and says "no song to play"
        // besides its own line.
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_THAT(outcome.err, HasSubstr(c.said));
        EXPECT_THAT(outcome.err, HasSubstr("no song to play"));
    }
}

// A SoundFont broken off part-way looks right at first: the libraries find
// out only while loading it, and say so on the terminal themselves unless
// kept from it. Nothing but our one line may show.
TEST_F(CliTest, ASoundFontCutShortIsNamedInOurOneLineAlone)
{
    Write("song.pmr", kSmallPellomar);
    // The same cut-short bytes are written under both extensions, so each SoundFont loader meets
    // the truncation.
    test::WriteCutShortSoundFont(m_Folder / "cut.sf2");
    test::WriteCutShortSoundFont(m_Folder / "cut.sf3");
    // The loop variables are std::string copies so that command + " " and the comparison with
    // "render" work on strings.
    for (const std::string command : {"play", "render"}) {
        for (const std::string soundFont : {"cut.sf2", "cut.sf3"}) {
            SCOPED_TRACE(command + " " + soundFont);
            const Outcome outcome = Run({command, "song.pmr", "--soundfont", soundFont});
            EXPECT_EQ(outcome.exitCode, 1);
            // The expected stderr is built exactly, with only render adding "; nothing written",
            // and it is compared whole, so no other line may appear.
            const std::string said = "tamsel-cli: cannot load the SoundFont " + soundFont + " (is it an .sf2 or .sf3 file?)" +
                                     (command == "render" ? "; nothing written" : "");
            // The player starts its lines on a line of their own, after its status line.
            EXPECT_EQ(outcome.err, (command == "play" ? "\n" : "") + said + "\n");
            // A render whose SoundFont fails must not leave song.wav behind.
            EXPECT_FALSE(Exists("song.wav"));
        }
    }
}

TEST_F(CliTest, RenderNamesTheFileAfterTheSongAndItsFormat)
{
    struct Case {
        std::vector<std::string> args;
        const char* written;
        std::string magic;
    };
    // The output name is the song's name with the format's extension unless -o is given; -o's
    // extension picks the format too (out.ogg). Leading plus signs on --speed, --transpose and
    // --solo are accepted. The magic strings are the container signatures of WAV, FLAC and Ogg.
    const Case cases[] = {{{"render", "song.pmr"}, "song.wav", "RIFF"},
                          {{"render", "song.pmr", "--format", "flac", "--rate", "48000"}, "song.flac", "fLaC"},
                          {{"render", "song.pmr", "-o", "out.ogg", "--speed", "2", "--transpose", "-3"}, "out.ogg", "OggS"},
                          {{"render", "song.pmr", "-o", "deep.wav", "--bits", "24"}, "deep.wav", "RIFF"},
                          {{"render", "song.pmr", "-o", "up.wav", "--transpose", "+3", "--speed", "+1.5"}, "up.wav", "RIFF"},
                          {{"render", "song.pmr", "-o", "mix.wav", "--volume", "50", "--mute", "1,16", "--solo", "+2,10"}, "mix.wav", "RIFF"}};
    Write("song.pmr", kSmallPellomar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        // Only the audio's length; no progress bar when stderr is not a terminal.
        EXPECT_THAT(outcome.err, ::testing::StartsWith("tamsel-cli: rendering 0:01 of audio"));
        // No carriage return shows that no progress-bar redraw reached a stderr that is not a
        // terminal.
        EXPECT_THAT(outcome.err, Not(HasSubstr("\r")));
        EXPECT_EQ(Read(c.written).substr(0, 4), c.magic);
    }
}

TEST_F(CliTest, InfoShowsPellomarTextsInUtf8)
{
    // 曲 is 8B C8 and 作者 is 8D EC 8E D2 in CP932.
    Write("tune.pmr", "PLMR\r\nTimeBase=96\r\nTitle=\x8B\xC8\r\nBuilder=\x8D\xEC\x8E\xD2\r\nComment=one\\r\\ntwo\r\n"
                      "0=[#0]\r\n1=A-\r\n");
    const Outcome outcome = Run({"info", "tune.pmr"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "kind: Pellomar file\n"
              "format: 0\n"
              "tracks: 1\n"
              "division: 96\n"
              "track 0: 6 events, 240 ticks\n"
              "title: 曲\n"
              "copyright: 作者\n"
              "pellomar title: 曲\n"
              "pellomar builder: 作者\n"
              "pellomar comment: one\n"
              "  two\n");
}

TEST_F(CliTest, InfoShowsSmfTracksAndFaults)
{
    CMidi song(2, 96);
    song.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x03, 0x03, 0x4B, 0x72, 0xFC});  // Latin-1
    song.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x02, 0x02, 0x8B, 0xC8});
    song.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    // Track 1's length is 10 + 86 = 96 ticks. Track 0's three events all sit at tick 0, so its
    // length is 0 ticks.
    song.AddMsgTail(10, 1, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    song.AddMsgTail(86, 1, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    Write("two.mid", WriteStandardMidi(song));
    Outcome outcome = Run({"info", "two.mid"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "kind: Standard MIDI File\n"
              "format: 1\n"
              "tracks: 2\n"
              "division: 96\n"
              "track 0: 3 events, 0 ticks\n"
              "track 1: 2 events, 96 ticks\n"
              "title: Krü\n"
              "copyright: 曲\n");

    // The same song in an .rmi with its own SoundFont.
    const std::string soundFont = test::SilentSoundFont();
    // The same SMF wrapped in an .rmi with a SoundFont and no DBNK chunk; the expected bank offset
    // is then 1.
    Write("two.rmi", test::RiffMidiFile(WriteStandardMidi(song), soundFont));
    outcome = Run({"info", "two.rmi"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, testing::StartsWith("kind: RIFF MIDI file\nsoundfont: embedded, " +
                                                 std::to_string(soundFont.size()) + " bytes, bank offset 1\nformat: 1\n"));
    // With no INFO chunk there must be no "rmi " lines.
    EXPECT_THAT(outcome.out, Not(HasSubstr("rmi ")));
    // Its INFO texts after the song's own, and DBNK.
    const std::string info = test::RiffChunk("INAM", "Name") + test::RiffChunk("IART", "Artist") + test::RiffChunk("ICOP", "(c)") +
                             test::RiffChunk("ICMT", "line 1\r\nline 2") + test::RiffChunk("DBNK", "\x05\0"s);
    Write("three.rmi", test::RiffMidiFile(WriteStandardMidi(song), soundFont, info));
    outcome = Run({"info", "three.rmi"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr(" bytes, bank offset 5\n"));
    EXPECT_THAT(outcome.out, testing::EndsWith("title: Krü\ncopyright: 曲\nrmi name: Name\nrmi artist: Artist\nrmi copyright: (c)\n"
                                               "rmi comment: line 1\n  line 2\n"));

    // A damaged file still has its info printed (tracks: 1) while the run warns and exits 3.
    Write("broken.mid", kBrokenSmf);
    outcome = Run({"info", "broken.mid"});
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_THAT(outcome.err, HasSubstr("warning: broken.mid: an event cannot be read, or the file ends too soon (offset "));
    EXPECT_THAT(outcome.out, HasSubstr("tracks: 1\n"));
}

// An SMF of one track with `notes` note-on events, big enough that writing
// it takes a while.
std::string LargeSmf(std::uint32_t notes)
{
    // Each note is 4 bytes (a delta and three bytes) and the end of track adds 4, so 2,000,000
    // notes give a track of 8,000,004 bytes.
    const std::uint32_t length = notes * 4 + 4;
    std::string file("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk"s);
    // The track length goes in big-endian, most significant byte first, through shifts of 24, 16,
    // 8 and 0.
    for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>((length >> shift) & 0xFF);
    // Reserving once avoids repeated regrowth across millions of appends.
    file.reserve(file.size() + length);
    for (std::uint32_t i = 0; i < notes; ++i) file += "\x00\x90\x3C\x40"s;
    return file + "\x00\xFF\x2F\x00"s;
}

TEST_F(CliTest, ConvertNeverReplacesItsInputUnlessToldTo)
{
    // A broken input makes the forced replace below observable: that run exits 3 and the bytes
    // change.
    Write("song.mid", kBrokenSmf);
    Outcome outcome = Run({"convert", "song.mid"});
    // Without -o, the derived name song.mid is the input itself, so the run is refused with exit
    // 2, the file is untouched, and the message suggests "-o song.mid".
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_THAT(outcome.err, HasSubstr("would be the input file song.mid itself; nothing written"));
    EXPECT_THAT(outcome.err, HasSubstr("-o song.mid"));
    EXPECT_EQ(Read("song.mid"), kBrokenSmf);

    // Named with -o, the input is replaced on purpose.
    outcome = Run({"convert", "song.mid", "-o", "song.mid"});
    // Exit 3 comes from the broken input's warnings; the file now differs because it was rewritten
    // on purpose.
    EXPECT_EQ(outcome.exitCode, 3) << outcome.err;
    EXPECT_NE(Read("song.mid"), kBrokenSmf);
}

TEST_F(CliTest, DoubleDashEndsTheOptions)
{
    // A name starting with '-' can only be given after "--", which ends option parsing.
    Write("-song.pmr", kSmallPellomar);
    EXPECT_EQ(Run({"convert", "--", "-song.pmr"}).exitCode, 0);
    EXPECT_EQ(Read("-song.mid"), kSmallPellomarSmf);
    // The first -o takes the next word as its value even though that word looks like an option, so
    // the output file is literally named "-o".
    EXPECT_EQ(Run({"convert", "-o", "-o", "--", "-song.pmr"}).exitCode, 0);
    EXPECT_EQ(Read("-o"), kSmallPellomarSmf);
    const Outcome outcome = Run({"info", "--", "-song.pmr"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("kind: Pellomar file"));
    // render also derives its output from the input's name, giving -song.wav.
    EXPECT_EQ(Run({"render", "--", "-song.pmr"}).exitCode, 0);
    EXPECT_EQ(Read("-song.wav").substr(0, 4), "RIFF");
}

TEST_F(CliTest, HelpListsEveryCommandsOptions)
{
    const Outcome all = Run({"--help"});
    EXPECT_EQ(all.exitCode, 0);
    // For each command, the options its help must list; info and ports list none.
    const std::map<std::string, std::vector<std::string>> options{
        {"convert", {"-o OUT"}},
        {"info", {}},
        {"ports", {}},
        {"play", {"--port N", "--from TIME", "--speed X", "--transpose N", "--volume P", "--repeat", "--soundfont SF"}},
        {"render", {"-o OUT", "--format wav|flac|ogg", "--bits 16|24", "--rate 44100|48000", "--soundfont SF", "--speed X",
                    "--transpose N", "--volume P", "--mute CH[,CH...]", "--solo CH[,CH...]"}}};
    for (const auto& [command, names] : options) {
        SCOPED_TRACE(command);
        const Outcome one = Run({command, "--help"});
        EXPECT_EQ(one.exitCode, 0);
        EXPECT_EQ(one.err, "");
        EXPECT_THAT(one.out, HasSubstr("usage: tamsel-cli " + command));
        // Each command's own help text must appear whole inside the global --help text.
        EXPECT_THAT(all.out, HasSubstr(one.out));
        // Each option must start a line, indented two spaces and followed by a space before its
        // description.
        for (const std::string& name : names) EXPECT_THAT(one.out, HasSubstr("\n  " + name + " ")) << name;
    }
}

// A file the user may not write stays, though its folder would let a
// rename replace it.
TEST_F(CliTest, ConvertDoesNotReplaceAFileTheUserMayNotWrite)
{
    Write("song.pmr", kSmallPellomar);
    Write("out.mid", "old");
    // Mode 0444 leaves the file read-only for everyone, its owner included; root would ignore
    // this, which is why RunAsUser is used.
    ASSERT_EQ(::chmod((m_Folder / "out.mid").c_str(), 0444), 0);
    const Outcome outcome = RunAsUser({"convert", "song.pmr", "-o", "out.mid"});
    // Exit 1, and out.mid still says "old": the refusal must hold even though the folder would
    // allow a rename over the file.
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("cannot open out.mid: Permission denied; nothing written"));
    EXPECT_EQ(Read("out.mid"), "old");
}

// Devices and pipes are written into; nothing replaces them.
TEST_F(CliTest, ConvertWritesIntoStandardOutputAndDevices)
{
    Write("song.pmr", kSmallPellomar);
    // In the child, /dev/stdout is its fd 1, the .stdout capture file, so outcome.out holds the
    // converted SMF.
    Outcome outcome = Run({"convert", "song.pmr", "-o", "/dev/stdout"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, kSmallPellomarSmf);
    outcome = Run({"convert", "song.pmr", "-o", "/dev/null"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // /dev/null must still be a character device afterwards: it was written into, not replaced by
    // a renamed file.
    struct stat info{};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    ASSERT_EQ(::mkfifo((m_Folder / "pipe.mid").c_str(), 0644), 0);
    // No process opens pipe.mid for reading, so the convert must fail with exit 1 and a message
    // instead of waiting.
    outcome = Run({"convert", "song.pmr", "-o", "pipe.mid"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("pipe.mid: no program reads from this FIFO"));
}

TEST_F(CliTest, ReadingNeverWaitsForAnotherReaderOrAFifo)
{
    Write("song.pmr", kSmallPellomar);
    // Another program reads the song and holds a shared lock on it.
    const int other = ::open((m_Folder / "song.pmr").c_str(), O_RDONLY | O_CLOEXEC);
    // While this shared lock is held, both info and convert must still finish with exit 0.
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    Outcome outcome = Run({"info", "song.pmr"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(Run({"convert", "song.pmr"}).exitCode, 0);
    ::close(other);

    // A FIFO with a writer that never writes: reading it would wait for ever.
    ASSERT_EQ(::mkfifo((m_Folder / "pipe.pmr").c_str(), 0644), 0);
    // Opening the FIFO read-write keeps a writer present, so a reader would never see end of file.
    // The CLI must instead refuse the FIFO as not a regular file, with exit 1.
    const int bothEnds = ::open((m_Folder / "pipe.pmr").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    for (const char* command : {"info", "convert"}) {
        outcome = Run({command, "pipe.pmr"});
        EXPECT_EQ(outcome.exitCode, 1) << command;
        EXPECT_THAT(outcome.err, HasSubstr("cannot open pipe.pmr: not a regular file")) << command;
    }
    ::close(bothEnds);
}

// A convert ended by a signal leaves no temporary file behind.
TEST_F(CliTest, AnInterruptedConvertRemovesItsTemporaryFile)
{
    // Two million notes make the write slow enough to be caught part-way through.
    Write("big.mid", LargeSmf(2'000'000));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t pid = Start({"convert", "big.mid", "-o", "out.mid"});
        // Waits for the temporary file to appear, then interrupts the write.
        bool seen = false;
        // Busy-waits until a name other than the input and the captures appears (the temporary
        // file, or out.mid once renamed); the waitpid check ends the loop if the process exits
        // first.
        while (!seen) {
            for (const auto& entry : std::filesystem::directory_iterator(m_Folder)) {
                const std::string name = entry.path().filename();
                if (name != "big.mid" && name != ".stdout" && name != ".stderr") seen = true;
            }
            if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
        }
        // If the convert finished before anything was seen, the signal could not test an
        // interrupted write, so the test stops here.
        ASSERT_TRUE(seen) << "the convert ended before its write could be interrupted";
        ::kill(pid, signal);
        const Outcome outcome = Finish(pid);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_Folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        // Where the signal came only after the rename, out.mid is whole.
        EXPECT_TRUE(outcome.exitCode == 0 || outcome.exitCode == -signal) << outcome.exitCode;
        // out.mid may or may not exist depending on when the signal landed, so it is dropped;
        // apart from it, only big.mid may remain.
        std::erase(names, "out.mid");
        EXPECT_EQ(names, (std::vector<std::string>{"big.mid"})) << "signal " << signal;
        // Removes out.mid so the next signal's run starts from the same folder.
        std::filesystem::remove(m_Folder / "out.mid");
    }
}

// A song of one note and then silence up to `seconds`, at 960 ticks a second.
std::string SilentSmf(std::uint32_t seconds)
{
    // Variable-length quantity: 7 bits per byte, most significant group first, with 0x80 set on
    // every byte but the last. For example, 480 = 3 × 128 + 96 gives 0x83 0x60.
    const auto vlq = [](std::uint32_t value) {
        std::string bytes(1, static_cast<char>(value & 0x7F));
        for (value >>= 7; value != 0; value >>= 7) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
        return bytes;
    };
    // The note lasts 480 ticks and the rest fills up to seconds × 960, so the track ends at
    // seconds × 960 ticks: for 1 s, 480 + 480 = 960. seconds must be at least 1, or the unsigned
    // subtraction wraps.
    const std::string events = "\x00\x90\x3C\x64"s + vlq(480) + "\x80\x3C\x00"s + vlq(seconds * 960 - 480) + "\xFF\x2F\x00"s;
    std::string file("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk"s);
    // The big-endian track length; for SilentSmf(1) the events take 4 + 2 + 3 + 2 + 3 = 14 bytes.
    for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>((events.size() >> shift) & 0xFF);
    return file + events;
}

// Returns the bits per sample from a WAV or FLAC header, or 0 when the bytes are neither.
std::uint32_t Bits(const std::string& audio)
{
    if (audio.starts_with("RIFF")) {
        const std::size_t format = audio.find("fmt ");
        // After the "fmt " tag come its 4-byte size, the format (2 bytes), channels (2), rate (4),
        // byte rate (4) and block align (2), so bits per sample sit 22 bytes past the tag. Reading
        // only the low byte is enough for 16 and 24.
        return format == std::string::npos ? 0 : static_cast<unsigned char>(audio[format + 22]);
    }
    // FLAC's stream information: five bits, less one, from bit 4 of byte 20.
    if (audio.starts_with("fLaC") && audio.size() > 22)
        return ((static_cast<unsigned char>(audio[20]) & 1U) << 4 | static_cast<unsigned char>(audio[21]) >> 4) + 1;
    return 0;
}

TEST_F(CliTest, RenderWritesTheBitsAskedFor)
{
    Write("song.pmr", kSmallPellomar);
    for (const auto& [name, bits] : {std::pair{"a.wav", 16U}, {"b.wav", 24U}, {"c.flac", 16U}, {"d.flac", 24U}}) {
        SCOPED_TRACE(name);
        // The depth is passed as text through to_string, for WAV and FLAC alike.
        const Outcome outcome = Run({"render", "song.pmr", "-o", name, "--bits", std::to_string(bits)});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(Bits(Read(name)), bits);
    }
}

// The samples of a WAV file, as bytes.
std::string WavData(const std::string& audio)
{
    const std::size_t data = audio.find("data");
    // The samples start 8 bytes past the first "data" tag, after the tag and its 4-byte size; ""
    // when no tag is found.
    return data == std::string::npos ? std::string() : audio.substr(data + 8);
}

TEST_F(CliTest, RenderLeavesOutMutedChannelsAndThoseNotSoloed)
{
    // The song's one note is on channel 1.
    Write("second.mid", SilentSmf(1));
    const struct {
        std::vector<std::string> mix;
        bool heard;
    } cases[] = {{{}, true}, {{"--mute", "1"}, false}, {{"--solo", "2,10"}, false}, {{"--solo", "1", "--mute", "2"}, true},
                 {{"--volume", "0"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.mix));
        // The mixing options are appended after the input and -o.
        std::vector<std::string> args{"render", "second.mid", "-o", "mix.wav"};
        args.insert(args.end(), c.mix.begin(), c.mix.end());
        const Outcome outcome = Run(args);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const std::string samples = WavData(Read("mix.wav"));
        // An empty result means no WAV data was found; the peak check below would then be
        // meaningless.
        ASSERT_FALSE(samples.empty());
        // Louder than -50 dBFS: dither alone stays far below.
        int peak = 0;
        // Reads little-endian 16-bit samples, low byte first. The absolute value is taken as an
        // int, so -32768 gives 32768 without overflow.
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<std::int16_t>(static_cast<unsigned char>(samples[i]) |
                                                                     static_cast<unsigned char>(samples[i + 1]) << 8)));
        // The threshold of 100 is close to -50 dBFS: 32768 × 10^(−50/20) ≈ 103.6.
        EXPECT_EQ(peak > 100, c.heard) << "peak " << peak;
    }
}

// A second of wood block hits at 120 beats a minute (960 ticks a second),
// with `marks` (meta or channel events) at their ticks; it ends at 2 s.
std::string LoopingSmf(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& marks)
{
    CMidi song(1, 480);
    // Four hits a beat apart, at 0, 480, 960 and 1440 ticks, each ending 60 ticks after it starts.
    for (const std::uint32_t tick : {0U, 480U, 960U, 1440U}) {
        song.InsertMsg(tick, 0, std::vector<std::uint8_t>{0x99, 76, 100});
        song.InsertMsg(tick + 60, 0, std::vector<std::uint8_t>{0x89, 76, 0});
    }
    // The marks go into the same track at their own ticks, between or beside the hits.
    for (const auto& [tick, bytes] : marks) song.InsertMsg(tick, 0, bytes);
    // The end of track at 1920 ticks falls at 2 s, at 960 ticks a second.
    song.InsertMsg(1920, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    return WriteStandardMidi(song);
}

std::vector<std::uint8_t> Marker(std::string_view text)
{
    // A marker meta event: 0xFF, type 0x06, a one-byte length, then the text; the length byte
    // holds the text's size only for texts under 256 bytes.
    std::vector<std::uint8_t> bytes(3 + text.size());
    bytes[0] = 0xFF;
    bytes[1] = 0x06;
    bytes[2] = static_cast<std::uint8_t>(text.size());
    std::ranges::copy(text, bytes.begin() + 3);
    return bytes;
}

// 44.1 kHz: the song is 88200 frames, its loop from 0.5 s 66150.
TEST_F(CliTest, RenderPlaysALoopItsPassesAndFadesOut)
{
    // Controller 111 with value 0 at 480 ticks (0.5 s) starts the loop, which then runs to the
    // song's end at 2 s.
    const std::vector<std::uint8_t> loopStart{0xB0, 111, 0};
    Write("cc111.mid", LoopingSmf({{480, loopStart}}));
    // The end marker is spelled LoopEnd here and must still end the loop at 1440 ticks, 1.5 s.
    Write("markers.mid", LoopingSmf({{480, Marker("loopStart")}, {1440, Marker("LoopEnd")}}));
    Write("backwards.mid", LoopingSmf({{1440, Marker("loopStart")}, {480, Marker("loopEnd")}}));
    // At 1919 ticks no hit starts inside the loop, which must bring the warning below.
    Write("late.mid", LoopingSmf({{1919, loopStart}}));
    Write("plain.mid", LoopingSmf({}));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::int64_t frames;  // nothing to compare when negative: the tail decides
        std::string said;
    };
    // The expected frame counts work out as follows. The default is 88200 + 66150 + 8 × 44100 =
    // 507,150 frames: the song, one more 1.5 s pass of its loop, then an 8 s fade. At speed 2
    // every part halves: 44100 + 33075. The markers case plays up to the loop end at 1.5 s (66150)
    // and then fades for 1 s. A loop asked for on the command line counts only its passes, such as
    // 2 × 22050 for 0.5-1.
    const Case cases[] = {
        {"controller 111, by default", {"cc111.mid"}, 0, 88200 + 66150 + 8 * 44100, "(2 passes of its loop, then a fade of 8 s)"},
        {"controller 111, three passes and a short fade", {"cc111.mid", "--loops", "3", "--fade", "0.5"}, 0, 88200 + 2 * 66150 + 22050,
         "(3 passes of its loop, then a fade of 0.5 s)"},
        {"at twice the speed", {"cc111.mid", "--speed", "2", "--fade", "0"}, 0, 44100 + 33075, "(2 passes"},
        {"markers", {"markers.mid", "--loops", "1", "--fade", "1"}, 0, 66150 + 44100, "(1 pass of its loop, then a fade of 1 s)"},
        {"a loop asked for, alone", {"plain.mid", "--loop", "0.5-1", "--fade", "0"}, 0, 2 * 22050, "(2 passes"},
        {"a loop asked for over the song's own", {"cc111.mid", "--loop", "0.25-0.75", "--loops", "4", "--fade", "0"},
         0, 4 * 22050, "(4 passes"},
        {"no loop points: as ever", {"plain.mid", "--loops", "5"}, 0, -1, "as the sound dies away"},
        {"a loop end before its start", {"backwards.mid"}, 3, -1,
         "warning: backwards.mid: its loopEnd marker is not after its loopStart marker; it plays without a loop of its own"},
        {"a loop in which no note starts, after the last note", {"late.mid"}, 3, -1,
         "warning: late.mid: no note starts inside its loop; it plays without a loop of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"render", "-o", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr(c.said));
        const std::string samples = WavData(Read("out.wav"));
        if (c.frames >= 0) {
            // Each frame takes 4 bytes of samples, so the byte count must be exactly frames × 4.
            EXPECT_EQ(static_cast<std::int64_t>(samples.size()), c.frames * 4);
        } else {
            // With no fixed count, the tail of the sound decides the length; it must only run past
            // the 2 s song.
            EXPECT_GT(samples.size(), 88200U * 4);
        }
    }
}

// The peak of a WAV file's 16-bit samples.
int Peak(const std::string& audio)
{
    const std::string samples = WavData(audio);
    int peak = 0;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<std::int16_t>(static_cast<unsigned char>(samples[i]) |
                                                                 static_cast<unsigned char>(samples[i + 1]) << 8)));
    return peak;
}

// SilentSmf's song on bank 1 (GS bank select and program change ahead of its note).
std::string SilentSmfOnBank1()
{
    std::string file = SilentSmf(1);
    const std::string select = "\x00\xB0\x00\x01\x00\xC0\x00"s;
    // Offset 22 is just past the 14-byte header chunk, "MTrk" and the 4-byte length, so the bank
    // select and program change become the track's first events.
    file.insert(22, select);
    std::uint32_t length = 0;
    // Reads the track length back big-endian from bytes 18 to 21.
    for (int i = 18; i < 22; ++i) length = length << 8 | static_cast<unsigned char>(file[static_cast<std::size_t>(i)]);
    length += static_cast<std::uint32_t>(select.size());
    // Writes the length back, now 7 bytes longer; for SilentSmf(1) that is 14 + 7 = 21.
    for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>(21 - i)] = static_cast<char>(length >> (8 * i) & 0xFF);
    return file;
}

// The songs' own SoundFonts here are silent: a render tells by its sound
// which SoundFont played. One inside an .rmi file lies over the chosen one,
// its banks moved up as its DBNK says (1 where it says nothing).
TEST_F(CliTest, RenderPlaysASongOnTheSoundFontItBrings)
{
    const std::string silent = test::SilentSoundFont();
    // A DBNK of zero leaves the embedded SoundFont's banks where they are, so the song's bank 0
    // plays on the silent font.
    const std::string noOffset = test::RiffChunk("DBNK", "\0\0"s);
    Write("beside.mid", SilentSmf(1));
    Write("beside.sf2", silent);
    Write("plain.mid", SilentSmf(1));
    Write("inside.rmi", test::RiffMidiFile(SilentSmf(1), silent, noOffset));
    // With no DBNK, the default offset of 1 moves the embedded banks up, so bank 0 falls to the
    // chosen SoundFont and is heard.
    Write("above.rmi", test::RiffMidiFile(SilentSmf(1), silent));
    // This song selects bank 1, which the offset maps onto the embedded silent font, so nothing is
    // heard.
    Write("above1.rmi", test::RiffMidiFile(SilentSmfOnBank1(), silent));
    // broken.mid sits beside a cut-short broken.sf2; the render must fall back to the chosen
    // SoundFont, be heard, and exit 3.
    Write("broken.mid", SilentSmf(1));
    test::WriteCutShortSoundFont(m_Folder / "broken.sf2");
    // This config folder is used only by the case with the setting off, through XDG_CONFIG_HOME.
    test::TempFolder config;
    std::filesystem::create_directories(config.Path() / "tamsel");
    std::ofstream(config.Path() / "tamsel/settings.conf") << "soundfont.songs_own=0\n";
    // The copy of an embedded SoundFont is expected to go here; the folder must be empty again
    // after every run.
    test::TempFolder runtime;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool settingOff;
        bool heard;
        std::string said;
        int exitCode;
    };
    const Case cases[] = {
        {"beside the song", {"beside.mid"}, false, false, "tamsel-cli: rendering with the SoundFont beside.sf2\n", 0},
        {"inside the song", {"inside.rmi"}, false, false, "tamsel-cli: rendering with the SoundFont inside inside.rmi\n", 0},
        {"inside, a bank up: bank 0 is the chosen one's", {"above.rmi"}, false, true, "rendering with the SoundFont inside above.rmi\n", 0},
        {"inside, a bank up: bank 1 is its own", {"above1.rmi"}, false, false, "rendering with the SoundFont inside above1.rmi\n", 0},
        {"none", {"plain.mid"}, false, true, "", 0},
        {"one named for the run", {"beside.mid", "--soundfont", DefaultSoundFont().string()}, false, true, "", 0},
        {"the setting off", {"inside.rmi"}, true, true, "", 0},
        {"one that does not load", {"broken.mid"}, false, true,
         "tamsel-cli: cannot load the SoundFont broken.sf2 beside the song; rendering with the chosen SoundFont\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set just before Run, the variable reaches the child through environ and is cleared again
        // right after.
        if (c.settingOff) ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        std::vector<std::string> args{"render", "-o", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = Run(args);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        // Every song's own SoundFont here is silent, so a peak above 100 means the chosen
        // SoundFont played.
        EXPECT_EQ(Peak(Read("out.wav")) > 100, c.heard);
        if (!c.said.empty()) {
            EXPECT_THAT(outcome.err, HasSubstr(c.said));
            // Said once, and never contradicted: one line of all speaks of SoundFonts.
            std::istringstream lines(outcome.err);
            int speaking = 0;
            // Exactly one stderr line may mention SoundFont, so the choice is said once and never
            // contradicted.
            for (std::string line; std::getline(lines, line);) speaking += line.find("SoundFont") != std::string::npos;
            EXPECT_EQ(speaking, 1) << outcome.err;
        }
        // When no message is expected there must be no "rendering with the" line at all; when one
        // is, no text from fluidsynth may show.
        EXPECT_THAT(outcome.err, Not(HasSubstr(c.said.empty() ? "rendering with the" : "fluidsynth")));
        // The copy of an embedded SoundFont is gone with the render.
        EXPECT_TRUE(std::filesystem::is_empty(runtime.Path()));
    }
}

// Lengths in an .rmi file that run past its end cost neither the song nor its
// SoundFont; a file with no song in it says so, whether its data chunk is
// missing or empty.
TEST_F(CliTest, RenderReadsAnRmiFileFromWhatItsChunksHold)
{
    const std::string song = SilentSmf(1);
    const std::string soundFont = test::SilentSoundFont();
    test::WriteCutShortSoundFont(m_Folder / "cut.sf2");
    const std::string whole = test::RiffMidiFile(song, soundFont, test::RiffChunk("DBNK", "\0\0"s));
    // Writes a little-endian 4-byte RIFF length at offset at, in a copy of the file.
    const auto withLength = [](std::string file, std::size_t at, std::uint32_t length) {
        for (std::size_t i = 0; i < 4; ++i) file[at + i] = static_cast<char>(length >> (8 * i) & 0xFF);
        return file;
    };
    const std::string lengthWrong = "a RIFF chunk's length runs past the end of the file; reading the song from what is there";
    const std::string noSong = " is neither a Standard MIDI File nor a Pellomar file; nothing written\n";
    struct Case {
        const char* name;
        std::string file;
        int exitCode;
        std::string said;  // once
        bool ownPlays;
    };
    // Offset 4 is the RIFF chunk's size field, and offset 16 is the data chunk's size field, after
    // "RIFF", its size, "RMID" and "data". 0x8000'0000 is 2,147,483,648 bytes.
    const Case cases[] = {
        {"its SoundFont cut short", test::RiffMidiFile(song, Read("cut.sf2")), 3,
         "the file's own SoundFont is broken; playing on the chosen SoundFont", false},
        {"a RIFF length of 2 GB", withLength(whole, 4, 0x8000'0000), 3, lengthWrong, true},
        {"a data chunk 100,000 bytes too long", withLength(whole, 16, static_cast<std::uint32_t>(song.size() + 100'000)), 3,
         lengthWrong, true},
        {"an empty data chunk", test::RiffChunk("RIFF", "RMID" + test::RiffChunk("data", "")), 1, noSong, false},
        {"no data chunk", test::RiffChunk("RIFF", "RMID"s), 1, noSong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("song.rmi", c.file);
        // Removes the previous case's song.wav so that the Exists check reflects this run alone.
        std::filesystem::remove(m_Folder / "song.wav");
        const Outcome outcome = Run({"render", "song.rmi"});
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr(c.said));
        // When the first and last match are at the same place, the message appears exactly once.
        EXPECT_EQ(outcome.err.find(c.said), outcome.err.rfind(c.said)) << outcome.err;
        // A WAV file is written in every case except the refusals with exit 1.
        EXPECT_EQ(Exists("song.wav"), c.exitCode != 1);
        EXPECT_EQ(outcome.err.find("rendering with the SoundFont inside song.rmi") != std::string::npos, c.ownPlays) << outcome.err;
        if (c.exitCode == 1) {
            // A refused file must produce exactly two stderr lines: the chunk warning at offset 0,
            // then the name followed by noSong.
            EXPECT_EQ(outcome.err, "tamsel-cli: warning: song.rmi: the RIFF file's chunks run past its end or hold no song (offset 0)\n"
                                   "tamsel-cli: song.rmi" + c.said);
        }
    }
}

// The slowest tempo and the longest delta at one tick a quarter: 142 years.
TEST_F(CliTest, RenderRefusesAudioTheDiskCannotHoldAndSaysHowLongItIs)
{
    Write("ages.mid", "MThd\0\0\0\6\0\0\0\1\0\1MTrk\0\0\0\x12"
                      "\0\xFF\x51\3\xFF\xFF\xFF" "\0\x90\x3C\x40" "\xFF\xFF\xFF\x7F\xFF\x2F\0"s);
    const Outcome outcome = Run({"render", "ages.mid", "-o", "ages.wav"});
    // The render is refused with exit 1 before anything is written, and the message gives the
    // audio's length and its largest size.
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("ages.wav: the audio (1250999:49:03, up to 794.4 TB) needs more room than the "));
    EXPECT_THAT(outcome.err, HasSubstr("free there; nothing written"));
    EXPECT_FALSE(Exists("ages.wav"));
}

// Names in the folder but the test's own files.
std::vector<std::string> LeftIn(const std::filesystem::path& folder, const std::vector<std::string>& own)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        // .stdout and .stderr exist while a spawned CLI runs, so they are never counted as left
        // behind.
        if (std::find(own.begin(), own.end(), name) == own.end() && name != ".stdout" && name != ".stderr") names.push_back(name);
    }
    return names;
}

// A render ended by a signal stops there and leaves no temporary file, nor
// the copy of the song's own SoundFont; an hour of audio cannot be written
// before the signal comes.
TEST_F(CliTest, AnInterruptedRenderRemovesItsTemporaryFile)
{
    // An hour of audio makes sure the signal comes first, and the embedded SoundFont makes the
    // render put a copy of it in the runtime folder.
    Write("hour.rmi", test::RiffMidiFile(SilentSmf(3600), test::SilentSoundFont()));
    // The output gets its own subfolder, so anything that appears there belongs to the render.
    std::filesystem::create_directory(m_Folder / "o");
    test::TempFolder runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    ::setenv("TMPDIR", runtime.Path().c_str(), 1);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t pid = Start({"render", "hour.rmi", "-o", "o/x.wav"});
        bool seen = false;
        while (!seen && ::waitpid(pid, nullptr, WNOHANG) == 0) seen = !LeftIn(m_Folder / "o", {}).empty();
        // If the render ended before leaving anything in o, there was nothing to interrupt, so the
        // test stops.
        ASSERT_TRUE(seen) << "the render ended before it could be interrupted";
        ::kill(pid, signal);
        const Outcome outcome = Finish(pid);
        // Unlike the convert test, exit 0 is not accepted: the hour cannot finish first, so the
        // status must show that this signal ended the process.
        EXPECT_EQ(outcome.exitCode, -signal) << "signal " << signal << ": " << outcome.err;
        // The output folder and the runtime folder, which also serves as TMPDIR, must both be
        // empty after the signal.
        EXPECT_THAT(LeftIn(m_Folder / "o", {}), ::testing::IsEmpty()) << "signal " << signal;
        EXPECT_THAT(LeftIn(runtime.Path(), {}), ::testing::IsEmpty()) << "signal " << signal;
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__; Clang reports the sanitizer through __has_feature instead.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// Ten minutes of WAV are 106 MB; the program itself needs far less than the
// limit, as the one-second song shows.
TEST_F(CliTest, RenderedAudioIsNotHeldInMemory)
{
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
    Write("second.mid", SilentSmf(1));
    Write("ten.mid", SilentSmf(600));
    const auto renderLimited = [&](const std::string& song) {
        // The script gets TAMSEL_CLI as $0. ulimit -v 200000 is in KiB, about 195 MiB of address
        // space, and exec replaces the shell so the exit status is the CLI's own. The output lands
        // in the test folder because the spawn changes into it.
        return Run({"-c", "ulimit -v 200000 && exec \"$0\" render " + song + ".mid", TAMSEL_CLI}, "/bin/sh");
    };
    Outcome outcome = renderLimited("second");
    // The one-second render shows that the program itself fits under the limit, so a failure below
    // can only come from holding the audio.
    ASSERT_EQ(outcome.exitCode, 0) << "the limit is too small for the program itself: " << outcome.err;
    outcome = renderLimited("ten");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // 600 × 44100 × 4 = 105,840,000 bytes, so the file must be at least that large to hold the
    // whole ten minutes.
    EXPECT_GT(std::filesystem::file_size(m_Folder / "ten.wav"), 600U * 44100 * 4);
}

}  // namespace
}  // namespace tamsel
