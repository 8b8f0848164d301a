#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "model/smf_codec.h"
#include "support/temp_folder.h"

extern char** environ;

namespace tamsel {
namespace {

using namespace std::literals;
using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built tamsel-cli for real, in `folder`, with its output streams in files.
class CliTest : public ::testing::Test {
protected:
    test::TempFolder m_Temp;
    const std::filesystem::path m_Folder = m_Temp.Path();

    void Write(const std::string& name, std::string_view bytes) const
    {
        std::ofstream(m_Folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    [[nodiscard]] std::string Read(const std::string& name) const
    {
        std::ifstream in(m_Folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    [[nodiscard]] bool Exists(const std::string& name) const { return std::filesystem::exists(m_Folder / name); }

    // Runs the CLI as the user nobody where we are root, who may write any file.
    Outcome RunAsUser(const std::vector<std::string>& args) const
    {
        if (::getuid() != 0) return Run(args);
        std::filesystem::permissions(m_Folder, std::filesystem::perms::all);
        std::vector<std::string> wrapped{"--reuid=65534", "--regid=65534", "--clear-groups", TAMSEL_CLI};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return Run(wrapped, "/usr/bin/setpriv");
    }

    // Starts the CLI without waiting; its exit status through Finish.
    pid_t Start(const std::vector<std::string>& args, const char* program = TAMSEL_CLI) const
    {
        const std::string outPath = (m_Folder / ".stdout").string();
        const std::string errPath = (m_Folder / ".stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, m_Folder.c_str());
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program, &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    // Waits for the CLI started last, killing it when it hangs.
    Outcome Finish(pid_t pid) const
    {
        Outcome outcome;
        if (pid < 0) return outcome;
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                outcome.err = "(hung)";
                return outcome;
            }
            std::this_thread::sleep_for(1ms);
        }
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        outcome.out = Read(".stdout");
        outcome.err = Read(".stderr");
        std::filesystem::remove(m_Folder / ".stdout");
        std::filesystem::remove(m_Folder / ".stderr");
        return outcome;
    }

    Outcome Run(const std::vector<std::string>& args, const char* program = TAMSEL_CLI) const
    {
        return Finish(Start(args, program));
    }

};

const std::string kSmallPellomar = "PLMR\r\nTimeBase=480\r\n1=A\r\n";
const std::string kSmallPellomarSmf =
    "MThd\0\0\0\6\0\0\0\1\1\xE0"
    "MTrk\0\0\0\x14"
    "\0\xFF\3\0" "\0\xFF\2\0" "\0\x90\x3C\x7F" "\x78\x80\x3C\x40" "\0\xFF\x2F\0"s;
// A data byte where a status byte is due, with no status before it.
const std::string kBrokenSmf = "MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\x3C\x40\0"s;

TEST_F(CliTest, ConvertWritesPellomarAsSmf)
{
    Write("song.pmr", kSmallPellomar);
    const Outcome outcome = Run({"convert", "song.pmr", "-o", "out.mid"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(Read("out.mid"), kSmallPellomarSmf);
}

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

TEST_F(CliTest, ConvertRewritesSmf)
{
    CMidi song(2, 96);
    song.AddMsgTail(0, 1, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    song.AddMsgTail(96, 1, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    Write("in.mid", WriteStandardMidi(song));
    EXPECT_EQ(Run({"convert", "in.mid", "-o", "out.mid"}).exitCode, 0);
    EXPECT_EQ(Read("out.mid"), WriteStandardMidi(song));
}

TEST_F(CliTest, ConvertWarnsAboutFaultsAndStillWrites)
{
    Write("broken.mid", kBrokenSmf);
    const Outcome outcome = Run({"convert", "broken.mid", "-o", "out.mid"});
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_THAT(outcome.err, HasSubstr("warning: broken.mid: ファイルの読み込みに失敗しました。 (offset "));
    EXPECT_TRUE(Exists("out.mid"));
}

// A header the reader does not know is reported once, and the song is read
// and saved as it stands.
TEST_F(CliTest, ConvertWarnsAboutAnUnknownFormatOrFrameRate)
{
    struct Case {
        std::uint16_t format;
        std::uint16_t division;
        ReadFault fault;
    };
    for (const Case& c : {Case{3, 96, ReadFault::Format}, Case{1, 0xE628, ReadFault::FrameRate}}) {
        SCOPED_TRACE(FaultText(c.fault));
        CMidi song(2, c.division);
        song.m_Header.m_Format = c.format;
        song.AddMsgTail(0, 1, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
        song.AddMsgTail(96, 1, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
        Write("odd.mid", WriteStandardMidi(song));
        const Outcome outcome = Run({"convert", "odd.mid", "-o", "out.mid"});
        EXPECT_EQ(outcome.exitCode, 3);
        EXPECT_THAT(outcome.err, HasSubstr("warning: odd.mid: " + std::string(FaultText(c.fault)) + " (offset "));
        EXPECT_EQ(Read("out.mid"), WriteStandardMidi(song));
    }
}

// Every [%7] before a long text carries all of it, so this 2 MB file asks
// for texts of 260 MB, past what one song may hold.
TEST_F(CliTest, ConvertRefusesASongTooLargeToLoad)
{
    std::string line;
    for (int i = 0; i < 130; ++i) line += "[%7]";
    Write("huge.pmr", "PLMR\r\n1=" + line + "[%7:" + std::string(std::size_t{2} << 20, 'x') + "]\r\n");
    const Outcome outcome = Run({"convert", "huge.pmr"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("huge.pmr: the song is too large to load"));
    EXPECT_THAT(outcome.err, Not(HasSubstr("File too large")));
    EXPECT_FALSE(Exists("huge.mid"));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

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
    EXPECT_EQ(outcome.out, "");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"broken.mid", "notes.txt", "song.pmr"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliFailureTest,
    ::testing::Values(
        FailureCase{"UnknownKind", {"convert", "notes.txt"}, 1, "neither a Standard MIDI File nor a Pellomar file"},
        FailureCase{"MissingInput", {"convert", "gone.pmr"}, 1, "cannot open gone.pmr: No such file or directory"},
        FailureCase{"InputIsFolder", {"convert", "."}, 1, "cannot open"},
        FailureCase{"OutputFolderMissing", {"convert", "song.pmr", "-o", "no/out.mid"}, 1, "no/out.mid"},
        FailureCase{"NoInput", {"convert"}, 2, "usage: tamsel-cli convert IN [-o OUT]"},
        FailureCase{"TwoInputs", {"convert", "song.pmr", "notes.txt"}, 2, "more than one input file"},
        FailureCase{"OutputWithoutName", {"convert", "song.pmr", "-o"}, 2, "-o needs a file name"},
        FailureCase{"OutputTwice", {"convert", "song.pmr", "-o", "a.mid", "-o", "b.mid"}, 2, "-o given twice"},
        FailureCase{"UnknownOption", {"convert", "--fast", "song.pmr"}, 2, "unknown option --fast"},
        FailureCase{"InfoUnknownKind", {"info", "notes.txt"}, 1, "neither a Standard MIDI File nor a Pellomar file"},
        FailureCase{"InfoMissing", {"info", "gone.mid"}, 1, "cannot open gone.mid"},
        FailureCase{"InfoNoFile", {"info"}, 2, "usage: tamsel-cli info FILE"},
        FailureCase{"InfoTwoFiles", {"info", "song.pmr", "broken.mid"}, 2, "usage: tamsel-cli info FILE"},
        FailureCase{"RenderUnknownKind", {"render", "notes.txt"}, 1, "neither a Standard MIDI File nor a Pellomar file"},
        FailureCase{"RenderUnknownFormat", {"render", "song.pmr", "--format", "mp3"}, 2, "unknown format mp3"},
        FailureCase{"RenderRate", {"render", "song.pmr", "--rate", "22050"}, 2, "--rate takes 44100 or 48000"},
        FailureCase{"RenderBits", {"render", "song.pmr", "--bits", "8"}, 2, "--bits takes 16 or 24"},
        FailureCase{"RenderSpeed", {"render", "song.pmr", "--speed", "fast"}, 2, "--speed takes a number from 0.25 to 4"},
        FailureCase{"RenderTranspose", {"render", "song.pmr", "--transpose", "13"}, 2, "--transpose takes -12 to 12"},
        FailureCase{"RenderNoValue", {"render", "song.pmr", "--soundfont"}, 2, "--soundfont needs a value"},
        FailureCase{"RenderBadSoundFont", {"render", "song.pmr", "--soundfont", "notes.txt"}, 1,
                    "cannot load the SoundFont notes.txt"},
        FailureCase{"RenderOutputFolderMissing", {"render", "song.pmr", "-o", "no/out.wav"}, 1, "no/out.wav"},
        FailureCase{"RenderOverInput", {"render", "song.pmr", "-o", "./song.pmr"}, 1, "would replace the song itself"},
        FailureCase{"PlayBadSoundFont", {"play", "song.pmr", "--soundfont", "gone.sf2"}, 1,
                    "cannot load the SoundFont gone.sf2"}));

TEST_F(CliTest, RenderNamesTheFileAfterTheSongAndItsFormat)
{
    struct Case {
        std::vector<std::string> args;
        const char* written;
        std::string magic;
    };
    const Case cases[] = {{{"render", "song.pmr"}, "song.wav", "RIFF"},
                          {{"render", "song.pmr", "--format", "flac", "--rate", "48000"}, "song.flac", "fLaC"},
                          {{"render", "song.pmr", "-o", "out.ogg", "--speed", "2", "--transpose", "-3"}, "out.ogg", "OggS"},
                          {{"render", "song.pmr", "-o", "deep.wav", "--bits", "24"}, "deep.wav", "RIFF"}};
    Write("song.pmr", kSmallPellomar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const Outcome outcome = Run(c.args);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        // No progress bar when stderr is not a terminal.
        EXPECT_EQ(outcome.err, "");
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

    Write("broken.mid", kBrokenSmf);
    outcome = Run({"info", "broken.mid"});
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_THAT(outcome.err, HasSubstr("warning: broken.mid: ファイルの読み込みに失敗しました。 (offset "));
    EXPECT_THAT(outcome.out, HasSubstr("tracks: 1\n"));
}

// An SMF of one track with `notes` note-on events, big enough that writing
// it takes a while.
std::string LargeSmf(std::uint32_t notes)
{
    const std::uint32_t length = notes * 4 + 4;
    std::string file("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk"s);
    for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>((length >> shift) & 0xFF);
    file.reserve(file.size() + length);
    for (std::uint32_t i = 0; i < notes; ++i) file += "\x00\x90\x3C\x40"s;
    return file + "\x00\xFF\x2F\x00"s;
}

TEST_F(CliTest, ConvertNeverReplacesItsInputUnlessToldTo)
{
    Write("song.mid", kBrokenSmf);
    Outcome outcome = Run({"convert", "song.mid"});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_THAT(outcome.err, HasSubstr("would be the input file song.mid itself; nothing written"));
    EXPECT_THAT(outcome.err, HasSubstr("-o song.mid"));
    EXPECT_EQ(Read("song.mid"), kBrokenSmf);

    // Named with -o, the input is replaced on purpose.
    outcome = Run({"convert", "song.mid", "-o", "song.mid"});
    EXPECT_EQ(outcome.exitCode, 3) << outcome.err;
    EXPECT_NE(Read("song.mid"), kBrokenSmf);
}

TEST_F(CliTest, DoubleDashEndsTheOptions)
{
    Write("-song.pmr", kSmallPellomar);
    EXPECT_EQ(Run({"convert", "--", "-song.pmr"}).exitCode, 0);
    EXPECT_EQ(Read("-song.mid"), kSmallPellomarSmf);
    EXPECT_EQ(Run({"convert", "-o", "-o", "--", "-song.pmr"}).exitCode, 0);
    EXPECT_EQ(Read("-o"), kSmallPellomarSmf);
    const Outcome outcome = Run({"info", "--", "-song.pmr"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("kind: Pellomar file"));
}

// A file the user may not write stays, though its folder would let a
// rename replace it.
TEST_F(CliTest, ConvertDoesNotReplaceAFileTheUserMayNotWrite)
{
    Write("song.pmr", kSmallPellomar);
    Write("out.mid", "old");
    ASSERT_EQ(::chmod((m_Folder / "out.mid").c_str(), 0444), 0);
    const Outcome outcome = RunAsUser({"convert", "song.pmr", "-o", "out.mid"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("cannot open out.mid: Permission denied; nothing written"));
    EXPECT_EQ(Read("out.mid"), "old");
}

// Devices and pipes are written into; nothing replaces them.
TEST_F(CliTest, ConvertWritesIntoStandardOutputAndDevices)
{
    Write("song.pmr", kSmallPellomar);
    Outcome outcome = Run({"convert", "song.pmr", "-o", "/dev/stdout"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, kSmallPellomarSmf);
    outcome = Run({"convert", "song.pmr", "-o", "/dev/null"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    struct stat info{};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    ASSERT_EQ(::mkfifo((m_Folder / "pipe.mid").c_str(), 0644), 0);
    outcome = Run({"convert", "song.pmr", "-o", "pipe.mid"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("pipe.mid: no program reads from this FIFO"));
}

TEST_F(CliTest, ReadingNeverWaitsForAnotherReaderOrAFifo)
{
    Write("song.pmr", kSmallPellomar);
    // Another program reads the song and holds a shared lock on it.
    const int other = ::open((m_Folder / "song.pmr").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    Outcome outcome = Run({"info", "song.pmr"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(Run({"convert", "song.pmr"}).exitCode, 0);
    ::close(other);

    // A FIFO with a writer that never writes: reading it would wait for ever.
    ASSERT_EQ(::mkfifo((m_Folder / "pipe.pmr").c_str(), 0644), 0);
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
    Write("big.mid", LargeSmf(2'000'000));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t pid = Start({"convert", "big.mid", "-o", "out.mid"});
        // Waits for the temporary file to appear, then interrupts the write.
        bool seen = false;
        while (!seen) {
            for (const auto& entry : std::filesystem::directory_iterator(m_Folder)) {
                const std::string name = entry.path().filename();
                if (name != "big.mid" && name != ".stdout" && name != ".stderr") seen = true;
            }
            if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
        }
        ASSERT_TRUE(seen) << "the convert ended before its write could be interrupted";
        ::kill(pid, signal);
        const Outcome outcome = Finish(pid);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_Folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        // Where the signal came only after the rename, out.mid is whole.
        EXPECT_TRUE(outcome.exitCode == 0 || outcome.exitCode == -signal) << outcome.exitCode;
        std::erase(names, "out.mid");
        EXPECT_EQ(names, (std::vector<std::string>{"big.mid"})) << "signal " << signal;
        std::filesystem::remove(m_Folder / "out.mid");
    }
}

}  // namespace
}  // namespace tamsel
