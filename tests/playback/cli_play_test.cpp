/*
 * Runs the tamsel-cli program as a child process against a JACK server that a test MIDI receiver
 * port joins, and checks what reaches that port, the exit status, the printed text and the files
 * left behind. The CliPlayTest fixture brings up the server and receiver for each test, and Port
 * runs `ports` to learn the receiver's number for `--port`. TerminalCli drives the program on a
 * pseudo-terminal of its own and JobShell under a shell with job control, so keys, terminal modes,
 * stops and background runs can be watched. Expected statuses are 0 on success, 1 when a file
 * cannot play or nothing can sound, 2 for bad arguments, and 3 when something was passed over or
 * failed to load.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "io/file.h"
#include "jack_support.h"
#include "job_shell.h"
#include "model/smf_codec.h"
#include "support/cut_soundfont.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::JobShell;
using ::testing::HasSubstr;

std::string Slurp(const std::filesystem::path& path)
{
    // An unopened file inserts nothing, so a missing file reads back as an empty string.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteSong(const CMidi& song, const std::filesystem::path& path)
{
    // The temporary stream is flushed and closed at the end of the statement, so the file is whole
    // before any run reads it.
    std::ofstream(path, std::ios::binary) << WriteStandardMidi(song);
}

// The position of the receiver in the listing of `tamsel-cli ports`.
std::string ReceiverPort(const std::string& listing)
{
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("tamsel-cli-receiver:in") == std::string::npos) continue;
        // Listing lines begin with a two-character mark, "* " on the default port as Port checks,
        // so the port number is the first field after it; an empty result means the receiver was
        // not listed.
        std::istringstream fields(line.substr(2));
        std::string index;
        fields >> index;
        return index;
    }
    return {};
}

class CliPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failing assertion here ends the test before its body runs.
        ASSERT_TRUE(server.Ready()) << "jackd did not start";
        ASSERT_TRUE(receiver.Ok());
    }

    // Runs the CLI to its end; its exit status, its output in `output`.
    int Run(std::vector<std::string> args, std::string& output)
    {
        // TAMSEL_CLI, the program's path, becomes argv[0].
        args.insert(args.begin(), TAMSEL_CLI);
        const auto out = dir.Path() / "out.txt";
        // The child's output goes to out.txt in the temporary folder and is read back only after
        // it has ended or the wait has run out.
        ChildProcess cli(args, {}, out);
        const int status = cli.Wait(30s);
        output = Slurp(out);
        return status;
    }

    std::string Port()
    {
        std::string listing;
        // A failed `ports` run still yields what it printed; the caller's empty-port assertion is
        // what stops the test.
        EXPECT_EQ(Run({"ports"}, listing), 0);
        EXPECT_THAT(listing, HasSubstr("* 0  built-in software synthesizer (FluidSynth)  (default)"));
        return ReceiverPort(listing);
    }

    // Members are built in declaration order and destroyed in reverse, so the server comes up
    // before the receiver and goes down after it.
    test::JackServer server;
    test::MidiReceiver receiver{"tamsel-cli-receiver"};
    test::TempFolder dir;
};

TEST_F(CliPlayTest, CtrlCStopsWithNoNoteLeftOnAndNoPlaybackFileLeft)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty()) << "the receiver is not listed";
    const auto songFile = dir.Path() / "long.song.mid";
    // 9600 ticks at 480 a quarter are 20 quarters, ten seconds at the default 120 beats a minute,
    // hence the "/ 0:10" checked below.
    WriteSong(test::Song(480, {{0, {0x90, 60, 100}}, {0, {0x91, 64, 100}}, {9600, {0x80, 60, 0}}}, 9600), songFile);

    ChildProcess cli({TAMSEL_CLI, "play", songFile.string(), "--port", port}, {}, dir.Path() / "out.txt");
    // With both note-ons in, both notes are still sounding when SIGINT is sent.
    ASSERT_TRUE(test::WaitFor([&] { return receiver.Count() >= 2; }, 10s)) << "nothing arrived";
    // The playback file is named after the song, up to the file name's last dot.
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "long.song_tamsel.tmp"));
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(10s), 0);

    std::vector<Bytes> received;
    for (const auto& event : receiver.Events()) received.push_back(event.bytes);
    // Exact order: a note-off for each held note, then for each channel the song used, controller
    // 123 (all notes off) followed by controller 120 (all sound off).
    EXPECT_THAT(received, ::testing::ElementsAre(Bytes{0x90, 60, 100}, Bytes{0x91, 64, 100}, Bytes{0x80, 60, 0},
                                                 Bytes{0x81, 64, 0}, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0},
                                                 Bytes{0xB1, 123, 0}, Bytes{0xB1, 120, 0}));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "long.song_tamsel.tmp"));
    EXPECT_THAT(Slurp(dir.Path() / "out.txt"), HasSubstr("/ 0:10"));
}

TEST_F(CliPlayTest, PlaysAShortSongToItsEndAndCleansUp)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    const auto songFile = dir.Path() / "short.mid";
    // Half a second: one note on channel 1 for 240 ticks, the song ending at tick 480.
    WriteSong(test::Song(480, {{0, {0x90, 60, 100}}, {240, {0x80, 60, 0}}}, 480), songFile);
    std::string output;
    EXPECT_EQ(Run({"play", songFile.string(), "--port", port}, output), 0);
    EXPECT_THAT(output, HasSubstr("0:00 / 0:00"));
    // Leaving the port, the player also clears the channels the song used.
    std::vector<Bytes> received;
    for (const auto& event : receiver.Events()) received.push_back(event.bytes);
    // Only channel 1 gets controllers 123 and 120, as the only channel this song uses.
    EXPECT_THAT(received, ::testing::ElementsAre(Bytes{0x90, 60, 100}, Bytes{0x80, 60, 0}, Bytes{0xB0, 123, 0}, Bytes{0xB0, 120, 0}));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "short_tamsel.tmp"));
}

// A song on read-only media plays with its playback file where the window
// puts it; the folder is made read-only in a mount namespace of its own.
TEST_F(CliPlayTest, ASongWhoseFolderTakesNoFilesPlaysThroughTheFallbackFolder)
{
    // When even a bare mount namespace cannot be made, the test is skipped rather than failed.
    if (ChildProcess({"unshare", "-m", "true"}).Wait(10s) != 0) GTEST_SKIP() << "no mount namespace for a read-only folder";
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    const auto songs = dir.Path() / "read-only";
    std::filesystem::create_directories(songs);
    WriteSong(test::Song(480, {{0, {0x90, 60, 100}}, {240, {0x80, 60, 0}}}, 480), songs / "short.mid");
    test::TempFolder runtime;
    const std::string folder = songs.string();
    // Inside the new namespace the shell binds the folder onto itself, remounts that bind
    // read-only, then execs the CLI, with $0 as TAMSEL_CLI, $1 the folder and $2 the port.
    // XDG_RUNTIME_DIR points at a fresh folder so what is left there can be inspected afterwards.
    ChildProcess cli({"unshare", "-m", "sh", "-c",
                      "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$0\" play \"$1/short.mid\" --port \"$2\"",
                      TAMSEL_CLI, folder, port},
                     {{"XDG_RUNTIME_DIR", runtime.Path().string()}});
    EXPECT_EQ(cli.Wait(30s), 0);
    std::vector<Bytes> received;
    for (const auto& event : receiver.Events()) received.push_back(event.bytes);
    // Any note-on reaching the port shows the song played although its folder takes no files.
    EXPECT_THAT(received, ::testing::Contains(Bytes{0x90, 60, 100}));
    // The sound libraries may leave their own things there; the playback file is gone.
    for (const auto& entry : std::filesystem::directory_iterator(runtime.Path()))
        EXPECT_FALSE(entry.path().filename().native().starts_with("short_tamsel")) << entry.path();
    EXPECT_FALSE(std::filesystem::exists(songs / "short_tamsel.tmp"));
}

// A file of the playback file's name that another program wrote used to be
// emptied by the play and deleted at its end.
TEST_F(CliPlayTest, AFileOfThePlaybackFilesNameThatTamselDidNotWriteIsLeftAlone)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    WriteSong(test::Song(480, {{0, {0x90, 60, 100}}, {240, {0x80, 60, 0}}}, 480), dir.Path() / "short.mid");
    // A file at the playback file's own name, written by the test rather than by the program.
    const auto theirs = dir.Path() / "short_tamsel.tmp";
    std::ofstream(theirs) << "not Tamsel's";
    test::TempFolder runtime;
    // XDG_RUNTIME_DIR points at an empty folder, which the loop below checks is left with nothing
    // named after the song.
    ChildProcess cli({TAMSEL_CLI, "play", (dir.Path() / "short.mid").string(), "--port", port},
                     {{"XDG_RUNTIME_DIR", runtime.Path().string()}});
    EXPECT_EQ(cli.Wait(30s), 0);
    EXPECT_THAT(receiver.Events(), ::testing::Not(::testing::IsEmpty()));
    // Its contents are unchanged after the whole run.
    EXPECT_EQ(Slurp(theirs), "not Tamsel's");
    for (const auto& entry : std::filesystem::directory_iterator(runtime.Path()))
        EXPECT_FALSE(entry.path().filename().native().starts_with("short_tamsel")) << entry.path();
}

TEST_F(CliPlayTest, RejectsBadArgumentsAndFilesThatAreNoSong)
{
    const auto songFile = dir.Path() / "short.mid";
    WriteSong(test::Song(480, {{0, {0x90, 60, 100}}}, 480), songFile);
    const auto textFile = dir.Path() / "notes.txt";
    std::ofstream(textFile) << "no song here";
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 for malformed command lines: no file, a port option with no value, port values x,
    // -1 and 9, a loop ending before it starts, a time of 1:75, speeds 5 and 0.2, transpose 13,
    // volume 101, a flag given twice, an extra argument to ports. Status 1 for a missing file and
    // a file that holds no song.
    const Case cases[] = {{{"play"}, 2},
                          {{"play", songFile.string(), "--port"}, 2},
                          {{"play", songFile.string(), "--port", "x"}, 2},
                          {{"play", songFile.string(), "--port", "-1"}, 2},
                          {{"play", songFile.string(), "--port", "9"}, 2},
                          {{"play", songFile.string(), "--loop", "0.5-0.25"}, 2},
                          {{"play", songFile.string(), "--from", "1:75"}, 2},
                          {{"play", songFile.string(), "--from", "-3"}, 2},
                          {{"play", songFile.string(), "--speed", "5"}, 2},
                          {{"play", songFile.string(), "--speed", "0.2"}, 2},
                          {{"play", songFile.string(), "--transpose", "13"}, 2},
                          {{"play", songFile.string(), "--volume", "101"}, 2},
                          {{"play", songFile.string(), "--repeat", "--repeat"}, 2},
                          {{"ports", "extra"}, 2},
                          {{"play", (dir.Path() / "missing.mid").string()}, 1},
                          {{"play", textFile.string()}, 1}};
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(Run(c.args, output), c.status) << ::testing::PrintToString(c.args);
    }
    // Every case ends before anything reaches the port.
    EXPECT_EQ(receiver.Count(), 0u);
}

// A SoundFont chosen in the settings that has gone since blocks nothing that
// does not need it, and the built-in synthesizer plays on the default one.
TEST_F(CliPlayTest, AChosenSoundFontThatHasGoneBlocksNothingAndTheDefaultOnePlays)
{
    // The runs below set XDG_CONFIG_HOME to this folder, so the CLI reads this settings.conf,
    // which names a SoundFont file that does not exist.
    const auto config = dir.Path() / "config";
    std::filesystem::create_directories(config / "tamsel");
    const auto gone = dir.Path() / "gone.sf2";
    std::ofstream(config / "tamsel/settings.conf") << "soundfont=" << gone.string() << "\n";
    const auto songFile = dir.Path() / "short.mid";
    WriteSong(test::Song(480, {{0, {0x90, 60, 100}}, {240, {0x80, 60, 0}}}, 480), songFile);
    // Both output streams, the way the user sees them.
    const auto run = [&](const std::vector<std::string>& args, std::string& output) {
        // Each argument is wrapped in single quotes for sh, exec makes the status the CLI's own,
        // and 2>&1 puts error output into out.txt with the rest.
        std::string command = "exec '" TAMSEL_CLI "'";
        for (const std::string& arg : args) command += " '" + arg + "'";
        ChildProcess cli({"/bin/sh", "-c", command + " 2>&1"}, {{"XDG_CONFIG_HOME", config.string()}}, dir.Path() / "out.txt");
        const int status = cli.Wait(30s);
        output = Slurp(dir.Path() / "out.txt");
        return status;
    };
    const std::string fellBack = "tamsel-cli: cannot load the SoundFont " + gone.string() + "; playing on the default SoundFont";

    std::string listing;
    EXPECT_EQ(run({"ports"}, listing), 0);
    EXPECT_THAT(listing, HasSubstr("* 0  built-in software synthesizer (FluidSynth)  (default)\n"));
    // Listing ports tries the SoundFont and warns, yet still succeeds, and the line ending right
    // after "(default)" shows no "(unavailable)" mark.
    EXPECT_THAT(listing, HasSubstr(fellBack));
    const std::string port = ReceiverPort(listing);
    ASSERT_FALSE(port.empty()) << listing;

    std::string output;
    EXPECT_EQ(run({"play", songFile.string(), "--port", port}, output), 0) << output;
    // On the MIDI port the built-in synthesizer is not used, so nothing about a SoundFont is said.
    EXPECT_THAT(output, ::testing::Not(HasSubstr("SoundFont")));
    EXPECT_THAT(receiver.Events(), ::testing::Not(::testing::IsEmpty()));

    // Without --port the built-in synthesizer plays, on the default SoundFont, and the warning
    // appears.
    EXPECT_EQ(run({"play", songFile.string()}, output), 0) << output;
    EXPECT_THAT(output, HasSubstr(fellBack));

    // render falls back as well, with its own wording, and writes short.wav beside the song.
    EXPECT_EQ(run({"render", songFile.string()}, output), 0) << output;
    EXPECT_THAT(output, HasSubstr("tamsel-cli: cannot load the SoundFont " + gone.string() + "; rendering with the default SoundFont"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "short.wav"));
}

// No JACK server, no sound server and (here) no sound card: nothing can sound.
TEST(CliWithoutSoundTest, PlayAndPortsSayThatNothingCanSound)
{
    test::TempFolder dir;
    const auto songFile = dir.Path() / "minute.mid";
    WriteSong(test::Song(480, {{0, {0x90, 60, 100}}, {57600, {0x80, 60, 0}}}, 57600), songFile);
    // JACK gets a server name made unique by the pid and is told not to start one; PulseAudio gets
    // a socket path that does not exist; PipeWire a remote of no such name.
    const std::map<std::string, std::string> silent{{"JACK_DEFAULT_SERVER", "tamsel-no-server-" + std::to_string(getpid())},
                                                    {"JACK_NO_START_SERVER", "1"},
                                                    {"PULSE_SERVER", "unix:/nonexistent/tamsel"},
                                                    {"PIPEWIRE_REMOTE", "tamsel-no-server"}};
    // Where /dev/snd/seq exists, ports may find ALSA sequencer ports and succeed, so its status is
    // left unchecked, marked -2.
    const bool alsaSequencer = std::filesystem::exists("/dev/snd/seq");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {{"play", songFile.string()}, 1, "no sound source can play here"},
        // Picking the built-in synthesizer by number changes nothing.
        {{"play", songFile.string(), "--port", "0"}, 1, "no sound source can play here"},
        // An ALSA sequencer port may work where the machine has one.
        {{"ports"}, alsaSequencer ? -2 : 1, "built-in software synthesizer (FluidSynth)  (default)  (unavailable)"},
    };
    for (const Case& c : cases) {
        std::string command = "exec '" TAMSEL_CLI "'";
        for (const std::string& arg : c.args) command += " '" + arg + "'";
        ChildProcess cli({"/bin/sh", "-c", command + " 2>&1"}, silent, dir.Path() / "out.txt");
        // A minute of silent playing would end the wait first.
        const int status = cli.Wait(30s);
        if (c.status != -2) {
            EXPECT_EQ(status, c.status) << ::testing::PrintToString(c.args);
        }
        EXPECT_THAT(Slurp(dir.Path() / "out.txt"), HasSubstr(c.said)) << ::testing::PrintToString(c.args);
    }
    // No run got as far as leaving a playback file.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "minute_tamsel.tmp"));
}

// tamsel-cli on a pseudo-terminal of the test's own.
class TerminalCli {
public:
    explicit TerminalCli(std::vector<std::string> args)
    {
        args.insert(args.begin(), TAMSEL_CLI);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // 24 rows of 100 columns, so the program sees a terminal of a known size.
        winsize size{24, 100, 0, 0};
        // forkpty gives the child the slave side as its controlling terminal and the parent the
        // master, through which the test types and reads.
        m_Pid = forkpty(&m_Master, nullptr, nullptr, &size);
        if (m_Pid == 0) {
            // argv points into args, still alive in the child at exec; 127 is the status when exec
            // fails.
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Non-blocking, so Output takes only what is already there instead of waiting for more.
        fcntl(m_Master, F_SETFL, O_NONBLOCK);
    }
    ~TerminalCli()
    {
        // A child that Wait has not reaped is killed and reaped, so a failing test leaves no
        // player running.
        if (m_Pid > 0) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        if (m_Master >= 0) close(m_Master);
    }
    TerminalCli(const TerminalCli&) = delete;
    TerminalCli& operator=(const TerminalCli&) = delete;

    // What it printed so far.
    const std::string& Output()
    {
        char buffer[4096];
        // Reads until read returns nothing more, EAGAIN on the non-blocking master or an error
        // once the child's side is closed, and keeps all of it, so each call returns everything
        // printed since the start.
        for (ssize_t n; (n = read(m_Master, buffer, sizeof buffer)) > 0;) m_Output.append(buffer, static_cast<std::size_t>(n));
        return m_Output;
    }
    // Bytes written to the master arrive as keystrokes on the child's terminal.
    void Type(std::string_view keys) { ASSERT_EQ(write(m_Master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    void Signal(int signal) { kill(m_Pid, signal); }
    // The terminal's modes, as the program left or set them.
    termios Modes() const
    {
        termios modes{};
        tcgetattr(m_Master, &modes);
        return modes;
    }
    // The exit status, or -1 when it did not exit within `timeout`.
    int Wait(std::chrono::milliseconds timeout)
    {
        int status = 0;
        // Output is drained on every poll so the child cannot fill the terminal's buffer and stall
        // while the test waits for it to exit.
        const bool ended = test::WaitFor(
            [&] {
                Output();
                return waitpid(m_Pid, &status, WNOHANG) == m_Pid;
            },
            timeout);
        // On a timeout m_Pid stays set, so the destructor still kills the child.
        if (!ended) return -1;
        // Reaped: the destructor must not signal a pid that may since have been reused.
        m_Pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int m_Master = -1;
    pid_t m_Pid = -1;
    std::string m_Output;
};

// Note-ons on channel 1 every 100 ms (pitch 30, 31, ...), each 50 ms long,
// under one note held on channel 2 all along.
CMidi SteadyNotes(int count)
{
    // 480 ticks a quarter at 120 bpm: 96 ticks are 100 ms.
    CMidi song(1, 480);
    // Channel 2's key 80 sounds from tick 0 to the song's end.
    song.InsertMsg(0, 0, std::vector<std::uint8_t>{0x91, 80, 100});
    for (int i = 0; i < count; ++i) {
        // Note i starts at i × 96 ticks, i × 100 ms, and ends 48 ticks, 50 ms, later;
        // SteadyNotes(100) lasts 9600 ticks, ten seconds.
        const auto tick = static_cast<std::uint32_t>(i * 96);
        const auto pitch = static_cast<std::uint8_t>(30 + i);
        song.InsertMsg(tick, 0, std::vector<std::uint8_t>{0x90, pitch, 100});
        song.InsertMsg(tick + 48, 0, std::vector<std::uint8_t>{0x80, pitch, 0});
    }
    const auto end = static_cast<std::uint32_t>(count * 96);
    song.InsertMsg(end, 0, std::vector<std::uint8_t>{0x81, 80, 0});
    song.InsertMsg(end, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    return song;
}

struct NoteOn {
    double seconds;
    int pitch;
};

// The channel-1 note-ons among `events`, from the `from`th event on.
std::vector<NoteOn> NoteOns(const std::vector<test::MidiReceiver::Event>& events, std::size_t from = 0)
{
    std::vector<NoteOn> notes;
    // Only status 0x90 with a nonzero velocity counts, leaving out channel 2's held note and
    // note-offs sent as zero velocity.
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i].bytes.size() == 3 && events[i].bytes[0] == 0x90 && events[i].bytes[2] > 0) notes.push_back({events[i].seconds, events[i].bytes[1]});
    return notes;
}

std::vector<double> Gaps(const std::vector<NoteOn>& notes)
{
    std::vector<double> gaps;
    // n notes give n − 1 gaps, none for fewer than two.
    for (std::size_t i = 1; i < notes.size(); ++i) gaps.push_back(notes[i].seconds - notes[i - 1].seconds);
    return gaps;
}

TEST_F(CliPlayTest, ABackgroundPlayLeavesTheTerminalAloneUntilBroughtToTheForeground)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    const auto songFile = dir.Path() / "steady.mid";
    WriteSong(SteadyNotes(100), songFile);
    struct Ending {
        const char* name;
        std::function<void(JobShell&)> end;
    };
    // SIGTERM goes straight to the job's process without bringing it to the foreground.
    const Ending endings[] = {{"kill", [](JobShell& shell) { kill(shell.Job(), SIGTERM); }},
                              {"fg, then q",
                               [](JobShell& shell) {
                                   // Brought forward, it takes the terminal: the status line
                                   // appears and canonical mode is off, so a single q is read
                                   // without Enter.
                                   shell.Foreground();
                                   ASSERT_TRUE(test::WaitFor([&] { return shell.Output().find("speed 1.00x") != std::string::npos; }, 10s))
                                       << shell.Output();
                                   EXPECT_FALSE(shell.Modes().c_lflag & ICANON);
                                   shell.Type("q");
                               }}};
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        const std::size_t before = receiver.Count();
        // Started in the background; the fg ending brings it forward with Foreground.
        JobShell shell({TAMSEL_CLI, "play", songFile.string(), "--port", port}, false);
        ASSERT_GT(shell.Job(), 0);
        // Ends once five note-ons have arrived or the job was stopped, as SIGTTOU or SIGTTIN would
        // stop a background job that touches its terminal.
        EXPECT_TRUE(test::WaitFor([&] { return shell.Stopped() || NoteOns(receiver.Events(), before).size() >= 5; }, 10s));
        EXPECT_FALSE(shell.Stopped()) << "the background job was stopped for touching the terminal";
        // Not even the status line is printed while in the background.
        EXPECT_EQ(shell.Output(), "");
        // The terminal's modes are untouched, still canonical.
        EXPECT_TRUE(shell.Modes().c_lflag & ICANON);
        ending.end(shell);
        EXPECT_EQ(shell.Wait(10s), 0);
        // Whichever way it ended, the terminal is left canonical with echo on.
        EXPECT_TRUE(shell.Modes().c_lflag & ICANON);
        EXPECT_TRUE(shell.Modes().c_lflag & ECHO);
    }
}

// Ctrl-Z on the terminal, or SIGTSTP from elsewhere, then fg.
TEST_F(CliPlayTest, AStoppedPlayPausesAndGoesOnWhereItWasAtTheSongsPace)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    const auto songFile = dir.Path() / "steady.mid";
    WriteSong(SteadyNotes(100), songFile);
    struct Stop {
        const char* name;
        std::function<void(JobShell&)> stop;
    };
    const Stop stops[] = {{"Ctrl-Z", [](JobShell& shell) { shell.Type("\x1a"); }},
                          {"SIGTSTP", [](JobShell& shell) { kill(shell.Job(), SIGTSTP); }}};
    for (const Stop& way : stops) {
        SCOPED_TRACE(way.name);
        const std::size_t start = receiver.Count();
        JobShell shell({TAMSEL_CLI, "play", songFile.string(), "--port", port}, true);
        ASSERT_GT(shell.Job(), 0);
        // Eight note-ons, about 0.8 s in, while it holds the terminal in raw mode.
        ASSERT_TRUE(test::WaitFor([&] { return NoteOns(receiver.Events(), start).size() >= 8; }, 10s)) << shell.Output();
        EXPECT_FALSE(shell.Modes().c_lflag & ICANON);

        way.stop(shell);
        ASSERT_TRUE(test::WaitFor([&] { return shell.Stopped(); }, 10s)) << "it did not stop";
        // Stopped, it gave the terminal its modes back and left no note sounding.
        EXPECT_TRUE(shell.Modes().c_lflag & ICANON);
        EXPECT_TRUE(shell.Modes().c_lflag & ECHO);
        // Ten of the song's notes fall due while it is stopped.
        std::this_thread::sleep_for(1s);
        const auto beforeStop = receiver.Events();
        // The held channel-2 note must have ended, by its own note-off or by all notes off on
        // channel 2.
        EXPECT_TRUE(std::any_of(beforeStop.begin() + static_cast<std::ptrdiff_t>(start), beforeStop.end(), [](const auto& event) {
            return event.bytes == Bytes{0x81, 80, 0} || event.bytes == Bytes{0xB1, 123, 0};
        })) << "the held note still sounds";

        shell.Foreground();
        // Waits for eight new note-ons past everything received before the foreground call.
        ASSERT_TRUE(test::WaitFor([&] { return NoteOns(receiver.Events(), beforeStop.size()).size() >= 8; }, 10s));
        EXPECT_FALSE(shell.Modes().c_lflag & ICANON);
        const std::vector<NoteOn> before = NoteOns(beforeStop, start);
        const std::vector<NoteOn> after = NoteOns(receiver.Events(), beforeStop.size());
        // It goes on with the next note, at the song's pace: the gaps after the
        // stop are like those before it, not the notes of the stop all at once.
        EXPECT_EQ(after.front().pitch, before.back().pitch + 1);
        // The pitch check shows no note was skipped; the gap check below rules out the notes due
        // while stopped all arriving in a burst.
        std::vector<double> gapsBefore = Gaps(before);
        std::ranges::sort(gapsBefore);
        // The median gap before the stop, about 0.1 s; sorting first keeps one odd gap from
        // mattering.
        const double usual = gapsBefore[gapsBefore.size() / 2];
        const std::vector<double> gapsAfter = Gaps(std::vector<NoteOn>(after.begin(), after.begin() + 8));
        // With a usual gap of 0.1 s, any gap under 0.05 s fails, as a burst would put gaps near
        // zero.
        EXPECT_GT(*std::ranges::min_element(gapsAfter), usual / 2) << "usual gap " << usual << " s";

        shell.Type("q");
        EXPECT_EQ(shell.Wait(10s), 0);
        EXPECT_TRUE(shell.Modes().c_lflag & ICANON);
    }
}

TEST_F(CliPlayTest, KeysActOnATerminalAndEveryWayOutRestoresIt)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    const auto songFile = dir.Path() / "long.mid";
    // A ten-second song: program 5, then key 60 held throughout on channel 1.
    WriteSong(test::Song(480, {{0, {0xC0, 5}}, {0, {0x90, 60, 100}}, {9600, {0x80, 60, 0}}}, 9600), songFile);
    struct WayOut {
        const char* name;
        std::function<void(TerminalCli&)> leave;
    };
    const WayOut ways[] = {{"q", [](TerminalCli& cli) { cli.Type("q"); }},
                           {"Ctrl-C", [](TerminalCli& cli) { cli.Type("\x03"); }},
                           {"SIGTERM", [](TerminalCli& cli) { cli.Signal(SIGTERM); }}};
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        const std::size_t before = receiver.Count();
        // --speed 1.5 and --transpose 2 both show in the status line awaited next.
        TerminalCli cli({"play", songFile.string(), "--port", port, "--speed", "1.5", "--transpose", "2"});
        ASSERT_TRUE(test::WaitFor([&] { return cli.Output().find("speed 1.50x  key +2") != std::string::npos; }, 10s)) << cli.Output();
        // On a terminal it reads keys raw: canonical mode and echo are off.
        EXPECT_FALSE(cli.Modes().c_lflag & ICANON);
        EXPECT_FALSE(cli.Modes().c_lflag & ECHO);
        // Space pauses, + speeds up, the right arrow moves on 5 s.
        cli.Type(" ");
        ASSERT_TRUE(test::WaitFor([&] { return cli.Output().find("(paused)") != std::string::npos; }, 5s)) << cli.Output();
        // "+" takes the speed from 1.50x to 2.00x, and ESC [ C is the right-arrow key; from a
        // pause just after the start, five seconds on shows 0:05, ten quarters in, which is bar 3
        // of four-quarter bars.
        cli.Type("+\x1b[C");
        EXPECT_TRUE(test::WaitFor([&] { return cli.Output().find("0:05 / 0:10  bar 3:") != std::string::npos && cli.Output().find("2.00x") != std::string::npos; }, 5s))
            << cli.Output();
        way.leave(cli);
        EXPECT_EQ(cli.Wait(10s), 0);
        EXPECT_TRUE(cli.Modes().c_lflag & ICANON);
        EXPECT_TRUE(cli.Modes().c_lflag & ECHO);
        // The note went up two semitones, and off again at the pause.
        std::vector<Bytes> received;
        const auto events = receiver.Events();
        for (std::size_t i = before; i < events.size(); ++i) received.push_back(events[i].bytes);
        // A superset, since the clearing controllers also arrive: the program unchanged, the note
        // moved from 60 to 62, and its note-off.
        EXPECT_THAT(received, ::testing::IsSupersetOf({Bytes{0xC0, 5}, Bytes{0x90, 62, 100}, Bytes{0x80, 62, 0}}));
    }
}

// The keys of the note-ons received since `from`, in order.
std::vector<int> NotesOn(const test::MidiReceiver& receiver, std::size_t from = 0)
{
    // Any channel, unlike NoteOns, which keeps channel 1 only; each call takes a fresh copy of the
    // receiver's events.
    std::vector<int> keys;
    const auto events = receiver.Events();
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i].bytes.size() == 3 && (events[i].bytes[0] & 0xF0) == 0x90 && events[i].bytes[2] > 0) keys.push_back(events[i].bytes[1]);
    return keys;
}

// A quarter of a second of one note.
CMidi ShortNote(std::uint8_t key)
{
    // The note lasts 120 ticks, an eighth of a second at 120 beats a minute, and the song ends at
    // tick 240.
    return test::Song(480, {{0, {0x90, key, 100}}, {120, {0x80, key, 0}}}, 240);
}

// Runs the CLI with both output streams in `output`, the way the user sees them.
int RunBoth(const test::TempFolder& dir, const std::vector<std::string>& args, std::string& output)
{
    // Each argument is single-quoted for sh, and exec makes the status the CLI's own.
    std::string command = "exec '" TAMSEL_CLI "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    ChildProcess cli({"/bin/sh", "-c", command + " 2>&1"}, {}, dir.Path() / "out.txt");
    const int status = cli.Wait(30s);
    output = Slurp(dir.Path() / "out.txt");
    return status;
}

TEST_F(CliPlayTest, PlaysSongsListsAndFoldersInOrderPassingOverWhatCannotBePlayed)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    const auto songs = dir.Path() / "folder";
    std::filesystem::create_directories(songs);
    WriteSong(ShortNote(60), dir.Path() / "a.mid");
    WriteSong(ShortNote(62), dir.Path() / "b.mid");
    WriteSong(ShortNote(65), songs / "2.mid");
    WriteSong(ShortNote(64), songs / "1.MID");
    std::ofstream(songs / "notes.txt") << "not a song, not in the list";
    std::ofstream(dir.Path() / "notes.mid") << "no song here";
    std::ofstream(dir.Path() / "list.m3u") << "#EXTM3U\nb.mid\nmissing.mid\nnotes.mid\nfolder\na.mid\n";
    std::string output;
    // Play order: a.mid; from the list b.mid, missing.mid, notes.mid and a.mid again, its folder
    // line left out; then the folder's songs by name, 1.MID before 2.mid, notes.txt not taken as a
    // song. Two entries are passed over, so the status is 3.
    EXPECT_EQ(RunBoth(dir, {"play", (dir.Path() / "a.mid").string(), (dir.Path() / "list.m3u").string(), songs.string(), "--port", port},
                      output),
              3)
        << output;
    EXPECT_EQ(NotesOn(receiver), (std::vector<int>{60, 62, 60, 64, 65}));
    EXPECT_THAT(output, HasSubstr("list.m3u, line 5: a folder, not a song; left out"));
    EXPECT_THAT(output, HasSubstr("missing.mid: No such file or directory; passed over"));
    EXPECT_THAT(output, HasSubstr("notes.mid is neither a Standard MIDI File nor a Pellomar file; passed over"));
    // The total of 7 counts the two passed over but not the folder line.
    EXPECT_THAT(output, HasSubstr("1/7  a.mid"));
    EXPECT_THAT(output, HasSubstr("7/7  2.mid"));
    // The playback files of the songs that played are gone afterwards.
    for (const char* left : {"a_tamsel.tmp", "b_tamsel.tmp", "folder/1_tamsel.tmp"})
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / left)) << left;
}

// The list past a song is read while it plays; a song that cannot play
// was said then, and again at the song's end.
TEST_F(CliPlayTest, ASongThatCannotPlayIsSaidOnceInTheMiddleOrAtTheEnd)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    WriteSong(ShortNote(60), dir.Path() / "a.mid");
    WriteSong(ShortNote(62), dir.Path() / "b.mid");
    std::ofstream(dir.Path() / "list.m3u") << "a.mid\ngone1.mid\nb.mid\ngone2.mid\n";
    std::string output;
    // Status 3, since two songs of the list were passed over.
    EXPECT_EQ(RunBoth(dir, {"play", (dir.Path() / "list.m3u").string(), "--port", port}, output), 3) << output;
    EXPECT_EQ(NotesOn(receiver), (std::vector<int>{60, 62}));
    // Searching again from just past the first find must fail, so each message appears exactly
    // once.
    for (const std::string gone : {"gone1.mid", "gone2.mid"}) {
        const std::string said = gone + ": No such file or directory; passed over";
        const auto first = output.find(said);
        ASSERT_NE(first, std::string::npos) << output;
        EXPECT_EQ(output.find(said, first + 1), std::string::npos) << output;
    }
}

TEST_F(CliPlayTest, ShufflePlaysEverySongOnce)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    std::vector<std::string> args{"play", "--shuffle", "--port", port};
    for (const std::uint8_t key : {60, 62, 64, 65, 67}) {
        const auto file = dir.Path() / (std::to_string(key) + ".mid");
        WriteSong(ShortNote(key), file);
        args.push_back(file.string());
    }
    std::string output;
    EXPECT_EQ(RunBoth(dir, args, output), 0) << output;
    // Any order, but each key exactly once.
    EXPECT_THAT(NotesOn(receiver), ::testing::UnorderedElementsAre(60, 62, 64, 65, 67));
}

// A loop goes on until stopped: it is stopped once it has come round a few times.
TEST_F(CliPlayTest, LoopsARangeAskedForAndASongsOwnLoopUnderRepeat)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    // An intro note, the loop's notes (controller 111 at a quarter second), and a note after 0.75 s.
    const auto songFile = dir.Path() / "game.mid";
    // A one-second song: key 60 from 0 to 0.0625 s, controller 111 at 0.25 s, key 62 from 0.3125 s
    // to 0.375 s, key 64 from 0.75 s.
    WriteSong(test::Song(480, {{0, {0x90, 60, 100}}, {60, {0x80, 60, 0}}, {240, {0xB0, 111, 0}}, {300, {0x90, 62, 100}},
                               {360, {0x80, 62, 0}}, {720, {0x90, 64, 100}}, {780, {0x80, 64, 0}}},
                          960),
              songFile);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int looped;               // the note that comes round
        std::vector<int> once;    // notes heard once only
        std::vector<int> never;
    };
    // Only key 62 lies inside 0.25-0.5 s, so under --loop key 64 is never reached; with --repeat
    // alone the song's own loop brings 62 round, and 64 may be heard any number of times.
    const Case cases[] = {
        {"--loop", {"--loop", "0.25-0.5"}, 62, {60}, {64}},
        {"--loop with --repeat", {"--loop", "0.25-0.5", "--repeat"}, 62, {60}, {64}},
        {"the song's own loop under --repeat", {"--repeat"}, 62, {60}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting from the events present now keeps earlier cases' notes out.
        const std::size_t before = receiver.Events().size();
        std::vector<std::string> args{TAMSEL_CLI, "play", songFile.string(), "--port", port};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ChildProcess cli(args);
        // Four rounds of key 62 show it loops; as it would go on until stopped, SIGINT ends it,
        // with status 0.
        EXPECT_TRUE(test::WaitFor([&] { return std::ranges::count(NotesOn(receiver, before), c.looped) >= 4; }, 10s));
        cli.Signal(SIGINT);
        EXPECT_EQ(cli.Wait(10s), 0);
        const auto notes = NotesOn(receiver, before);
        // The intro note plays once: the loop goes back to its own start, not the song's.
        for (const int once : c.once) EXPECT_EQ(std::ranges::count(notes, once), 1) << once;
        for (const int never : c.never) EXPECT_EQ(std::ranges::count(notes, never), 0) << never;
    }
    // On a terminal the status line shows the loop.
    TerminalCli cli({"play", songFile.string(), "--port", port, "--loop", "0.25-0.5"});
    // The range shows as minutes, seconds and hundredths.
    EXPECT_TRUE(test::WaitFor([&] { return cli.Output().find("loop 0:00.25-0:00.50") != std::string::npos; }, 10s))
        << cli.Output();
    cli.Type("q");
    EXPECT_EQ(cli.Wait(10s), 0);
}

TEST_F(CliPlayTest, NAndPMoveThroughTheListOnATerminal)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    std::vector<std::string> args{"play", "--port", port};
    for (const std::uint8_t key : {60, 62, 64}) {
        const auto file = dir.Path() / (std::to_string(key) + ".mid");
        // Three ten-second songs on keys 60, 62 and 64, long enough that only n and p move between
        // them.
        WriteSong(test::Song(480, {{0, {0x90, key, 100}}, {9600, {0x80, key, 0}}}, 9600), file);
        args.push_back(file.string());
    }
    TerminalCli cli(args);
    const auto shows = [&](const std::string& text) {
        return test::WaitFor([&] { return cli.Output().find(text) != std::string::npos; }, 10s);
    };
    // Each key waits for the song's first note: the status line can show a
    // song before its first message has reached the port.
    const auto notesArrived = [&](std::size_t count) {
        // An exact count, so a move that played one note too many would also time out.
        return test::WaitFor([&] { return NotesOn(receiver).size() == count; }, 10s);
    };
    // "1/3  0:0" is the first song within its first ten seconds.
    ASSERT_TRUE(shows("1/3  0:0")) << cli.Output();
    ASSERT_TRUE(notesArrived(1));
    cli.Type("n");
    ASSERT_TRUE(shows("2/3  0:0")) << cli.Output();
    ASSERT_TRUE(notesArrived(2));
    cli.Type("n");
    ASSERT_TRUE(shows("3/3  0:0")) << cli.Output();
    ASSERT_TRUE(notesArrived(3));
    // Within its first 3 seconds, p goes to the song before.
    cli.Type("p");
    // The fourth note is 62: the second song again.
    EXPECT_TRUE(notesArrived(4));
    cli.Type("n");
    EXPECT_TRUE(notesArrived(5));
    // Past the last song, n ends the list.
    cli.Type("n");
    EXPECT_EQ(cli.Wait(10s), 0);
    EXPECT_EQ(NotesOn(receiver), (std::vector<int>{60, 62, 64, 62, 64}));
}

// A song's own SoundFont that does not load is said once on the built-in
// synthesizer, which plays on the chosen one, and the run ends as one with
// faults; a MIDI port plays none of a song's own banks, and nothing of them
// is said there.
TEST_F(CliPlayTest, ABrokenSoundFontOfTheSongsOwnIsSaidOnceAndNotAtAllOnAMidiPort)
{
    const std::string port = Port();
    ASSERT_FALSE(port.empty());
    const CMidi song = test::Song(480, {{0, {0x90, 60, 100}}, {240, {0x80, 60, 0}}}, 480);
    WriteSong(song, dir.Path() / "beside.mid");
    // A SoundFont beside the song, named after it but cut short so it cannot load.
    test::WriteCutShortSoundFont(dir.Path() / "beside.sf2");
    // A DLS bank, and a SoundFont with no samples or presets.
    const std::string banks = test::RiffChunk("RIFF", "DLS " + test::RiffChunk("LIST", "lins")) +
                              test::RiffChunk("RIFF", "sfbk" + test::RiffChunk("LIST", "INFO"));
    // The song goes into an RMID file with both of those banks inside it.
    std::ofstream(dir.Path() / "inside.rmi", std::ios::binary) << test::RiffMidiFile(WriteStandardMidi(song), banks);
    const auto play = [&](const char* name, const std::string& onPort, std::string& output) {
        // The path is quoted for sh, the port a bare number; 2>&1 gathers both streams.
        const std::string command = "exec '" TAMSEL_CLI "' play '" + (dir.Path() / name).string() + "' --port " + onPort + " 2>&1";
        ChildProcess cli({"/bin/sh", "-c", command}, {}, dir.Path() / "out.txt");
        const int status = cli.Wait(30s);
        output = Slurp(dir.Path() / "out.txt");
        return status;
    };
    std::string output;
    // On the MIDI port neither bank beside the song nor banks inside it are tried, so each run
    // ends 0 and mentions neither SoundFont nor DLS.
    for (const char* name : {"beside.mid", "inside.rmi"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(play(name, port, output), 0);
        EXPECT_THAT(output, ::testing::Not(HasSubstr("SoundFont"))) << output;
        EXPECT_THAT(output, ::testing::Not(HasSubstr("DLS"))) << output;
    }
    // Port 0 is the built-in synthesizer: it tries beside.sf2, fails, plays on the chosen
    // SoundFont and ends with status 3.
    EXPECT_EQ(play("beside.mid", "0", output), 3);
    std::istringstream lines(output);
    std::vector<std::string> speaking;
    // Every line naming a SoundFont is kept so that ElementsAre can check there is exactly one.
    for (std::string line; std::getline(lines, line);) {
        if (line.find("SoundFont") != std::string::npos) speaking.push_back(line);
    }
    EXPECT_THAT(speaking, ::testing::ElementsAre("tamsel-cli: cannot load the SoundFont " + (dir.Path() / "beside.sf2").string() +
                                                 " beside the song; playing on the chosen SoundFont"))
        << output;
}

}  // namespace
}  // namespace tamsel
