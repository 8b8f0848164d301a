// Launch to first message of `tamsel-cli play FILE --port N` on a JACK port,
// as whole processes: a JACK server with its dummy driver and a receiving
// client are started here, tamsel-cli is launched again and again, and the
// time from each launch to the first message reaching the receiver is kept.
//
//   play_start TAMSEL_CLI [SMALL_RUNS] [LARGE_RUNS]
//
// Songs: 11 events, and the generated 2-million-event SMF of smf_bench. The
// time to start and end `tamsel-cli --help` is printed beside, as the floor
// that a busy machine sets, and the time a bare JACK client in C++
// (jack_client_floor) takes to send its first message, as the floor that
// JACK sets.

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/smf_codec.h"
#include "playback/timed_song.h"
#include "smf_generate.h"

namespace {

using namespace std::chrono_literals;

// Launches `argv` with its output going to `out`; the process id.
pid_t Launch(const std::vector<std::string>& argv, const std::string& out)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// True when `pid` ended within `timeout`; killed otherwise.
bool Reap(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

// A JACK server of our own, dummy driver, found through JACK_DEFAULT_SERVER.
class Server {
public:
    Server() : m_Name("tamsel-bench-" + std::to_string(getpid()))
    {
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", m_Name.c_str(), 1);
        m_Pid = Launch({"jackd", "--no-realtime", "-n", m_Name, "-d", "dummy", "-r", "48000", "-p", "64"}, "/dev/null");
        for (int i = 0; i < 300 && !m_Ready; ++i) {
            jack_status_t status{};
            if (jack_client_t* probe = jack_client_open("tamsel-bench-probe", JackNoStartServer, &status)) {
                jack_client_close(probe);
                m_Ready = true;
            } else {
                std::this_thread::sleep_for(50ms);
            }
        }
    }
    ~Server()
    {
        if (m_Pid <= 0) return;
        kill(m_Pid, SIGTERM);
        Reap(m_Pid, 5s);
    }
    [[nodiscard]] bool Ready() const { return m_Ready; }

private:
    std::string m_Name;
    pid_t m_Pid = -1;
    bool m_Ready = false;
};

// Keeps when the first message after each Reset arrived, on JACK's clock.
class Receiver {
public:
    Receiver()
    {
        jack_status_t status{};
        m_Client = jack_client_open("tamsel-bench-receiver", JackNoStartServer, &status);
        if (!m_Client) return;
        m_Port = jack_port_register(m_Client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_Client, &Receiver::Process, this);
        m_Ok = m_Port && jack_activate(m_Client) == 0;
    }
    ~Receiver()
    {
        if (!m_Client) return;
        jack_deactivate(m_Client);
        jack_client_close(m_Client);
    }
    [[nodiscard]] bool Ok() const { return m_Ok; }
    void Reset() { m_First.store(0); }
    [[nodiscard]] jack_time_t First() const { return m_First.load(); }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* receiver = static_cast<Receiver*>(self);
        void* buffer = jack_port_get_buffer(receiver->m_Port, frames);
        if (jack_midi_get_event_count(buffer) > 0 && receiver->m_First.load(std::memory_order_relaxed) == 0)
            receiver->m_First.store(jack_get_time());
        return 0;
    }

    jack_client_t* m_Client = nullptr;
    jack_port_t* m_Port = nullptr;
    bool m_Ok = false;
    std::atomic<jack_time_t> m_First{0};
};

std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The receiver's index in the listing of `tamsel-cli ports`, or empty.
std::string ReceiverPort(const std::string& cli, const std::filesystem::path& work)
{
    const auto out = (work / "ports.txt").string();
    const pid_t pid = Launch({cli, "ports"}, out);
    if (pid <= 0 || !Reap(pid, 30s)) return {};
    std::istringstream lines(Slurp(out));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 3 || line.find("tamsel-bench-receiver:in") == std::string::npos) continue;
        std::istringstream fields(line.substr(2));
        std::string index;
        fields >> index;
        return index;
    }
    return {};
}

// When the song's first message is due, from its start.
double FirstDueMs(const std::string& bytes)
{
    tamsel::CMidi song;
    tamsel::CollectingDiagnostics faults;
    tamsel::ReadStandardMidi({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, song, faults);
    const auto timed = tamsel::TimedSong::FromSong(song);
    return timed.Size() == 0 ? 0.0 : std::chrono::duration<double, std::milli>(timed.Time(0)).count();
}

// Milliseconds from launch to first message, less when the song has it due; one a run; runs that saw no
// message are left out and counted on stderr.
std::vector<double> Measure(const std::vector<std::string>& argv, double due, Receiver& receiver, int runs, const std::filesystem::path& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        receiver.Reset();
        const jack_time_t start = jack_get_time();
        const pid_t pid = Launch(argv, (work / "play.txt").string());
        if (pid <= 0) break;
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (receiver.First() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(200us);
        const jack_time_t first = receiver.First();
        kill(pid, SIGINT);
        Reap(pid, 20s);
        if (first == 0)
            std::fprintf(stderr, "run %d: no message arrived\n", run);
        else
            times.push_back(static_cast<double>(first - start) / 1000.0 - due);
        // Lets JACK forget the client that just left before the next one comes.
        std::this_thread::sleep_for(100ms);
    }
    return times;
}

// Milliseconds from launch to exit of `tamsel-cli --help`: what starting the
// process alone costs on this machine now.
std::vector<double> MeasureLaunch(const std::string& cli, int runs)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = Launch({cli, "--help"}, "/dev/null");
        if (pid <= 0 || !Reap(pid, 20s)) break;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return times;
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void Print(const char* name, const std::vector<double>& times)
{
    if (times.empty()) {
        std::printf("%-26s no run delivered a message\n", name);
        return;
    }
    std::printf("%-26s runs %3zu   p50 %8.1f ms   p99 %8.1f ms   min %8.1f ms\n", name, times.size(), Percentile(times, 0.5),
                Percentile(times, 0.99), *std::min_element(times.begin(), times.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: play_start TAMSEL_CLI [SMALL_RUNS] [LARGE_RUNS]\n", stderr);
        return 2;
    }
    const std::string cli = std::filesystem::absolute(argv[1]).string();
    // Built beside this program.
    const std::string floorClient = (std::filesystem::absolute(argv[0]).parent_path() / "jack_client_floor").string();
    const int smallRuns = argc > 2 ? std::atoi(argv[2]) : 50;
    const int largeRuns = argc > 3 ? std::atoi(argv[3]) : 10;

    char pattern[] = "/tmp/tamsel-play-start-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path work = pattern;
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    int status = 0;
    {
        Server server;
        Receiver receiver;
        const std::string port = server.Ready() && receiver.Ok() ? ReceiverPort(cli, work) : std::string();
        if (port.empty()) {
            std::fputs("play_start: no JACK server, receiver or listed port\n", stderr);
            status = 1;
        } else {
            // 11 events: five notes on and off, and the end of the track.
            const auto small = work / "small.mid";
            const char smallSong[] = "MThd\0\0\0\6\0\0\0\1\1\xE0"
                                     "MTrk\0\0\0\x24"
                                     "\0\x90\x3C\x64\x60\x3C\0\0\x3E\x64\x60\x3E\0\0\x40\x64\x60\x40\0"
                                     "\0\x41\x64\x60\x41\0\0\x43\x64\x83\x40\x43\0\0\xFF\x2F\0";
            std::ofstream(small, std::ios::binary).write(smallSong, sizeof smallSong - 1);
            const auto large = work / "large.mid";
            std::ofstream(large, std::ios::binary) << tamsel::bench::GenerateSmf();
            Print("launch alone (--help)", MeasureLaunch(cli, smallRuns));
            const auto play = [&](const std::filesystem::path& song) {
                return std::vector<std::string>{cli, "play", song.string(), "--port", port};
            };
            const auto small11 = Measure(play(small), FirstDueMs(Slurp(small)), receiver, smallRuns, work);
            const auto floor = Measure({floorClient, "tamsel-bench-receiver:in"}, 0, receiver, smallRuns, work);
            Print("11 events", small11);
            Print("bare JACK client (floor)", floor);
            if (!small11.empty() && !floor.empty())
                std::printf("11 events / floor: %.2f at p50\n", Percentile(small11, 0.5) / Percentile(floor, 0.5));
            Print("2,000,000 events", Measure(play(large), FirstDueMs(Slurp(large)), receiver, largeRuns, work));
        }
    }
    std::filesystem::remove_all(work);
    return status;
}
