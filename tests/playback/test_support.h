/*
 * Helpers for the playback tests. One part spawns a helper program with an adjusted environment
 * and redirected output, then polls, signals, waits for and stops it. ChildProcess keeps only the
 * child's pid, and every call that reaps the child sets it to -1, so later calls do nothing. Songs
 * for the tests are built from (tick, message) pairs plus an end-of-track event. Captured audio is
 * measured by its level, and by its dominant frequency through an in-place radix-2 FFT.
 */
#pragma once

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/midi.h"
#include "playback/messages.h"
#include "support/temp_folder.h"

extern char** environ;

namespace tamsel::test {

// Appends each warning to received in the order Warn is called, so a test can inspect them
// afterwards.
struct CollectingMessages final : MessageSink {
    void Warn(EngineMessage message) override { received.push_back(message); }
    std::vector<EngineMessage> received;
};

// A program the test starts and ends itself, by its process id.
class ChildProcess {
public:
    // `environment` entries are added to (or replace) this process's own.
    ChildProcess(std::vector<std::string> argv, const std::map<std::string, std::string>& environment = {},
                 const std::optional<std::filesystem::path>& stdoutFile = std::nullopt)
    {
        // Starts from a copy of this process's environment, keyed by name so a later value for a
        // name replaces an earlier one; entries without '=' are dropped.
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const auto eq = entry.find('=');
            if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        // The caller's entries win: passing {PATH: /x} replaces the inherited PATH. The map also
        // leaves the final environment sorted by name.
        for (const auto& [key, value] : environment) merged[key] = value;
        std::vector<std::string> envStrings;
        for (const auto& [key, value] : merged) envStrings.push_back(key + "=" + value);
        // envp and args point into envStrings and argv, so those must stay alive until
        // posix_spawnp returns; both arrays end with nullptr as exec requires.
        std::vector<char*> envp;
        for (auto& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdout goes to the given file, created or truncated with mode 0644, or else to
        // /dev/null; stderr is always discarded, so the child reports only through its exit status
        // and that file.
        const std::string out = stdoutFile ? stdoutFile->string() : std::string("/dev/null");
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawnp(&m_Pid, args[0], &actions, nullptr, args.data(), envp.data());
        // The file actions are released before the error check, so they are freed whether or not
        // the spawn succeeded.
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    // Destruction asks the child to end with SIGTERM, and Stop escalates to SIGKILL if it lingers.
    ~ChildProcess() { Stop(SIGTERM); }
    // Copying is forbidden because two objects would each try to stop and reap the same pid.
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool Running()
    {
        // A pid of -1 means never started, or already reaped.
        if (m_Pid <= 0) return false;
        int status = 0;
        // WNOHANG makes this a non-blocking check. A child found ended is reaped here, so its exit
        // status is discarded and a later Wait returns -1.
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
            m_Pid = -1;
            return false;
        }
        return true;
    }

    void Signal(int signal)
    {
        // Does nothing once the child has been reaped by this object.
        if (m_Pid > 0) kill(m_Pid, signal);
    }

    // Waits for the end; the exit status, or -1 when it did not exit normally
    // within `timeout` (it is killed then).
    int Wait(std::chrono::milliseconds timeout)
    {
        if (m_Pid <= 0) return -1;
        // Polls every 10 ms instead of blocking in waitpid, so the call returns near timeout even
        // if the child never ends.
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
                m_Pid = -1;
                // A child ended by a signal also yields -1, the same value as a timeout.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // On timeout the child is killed and reaped, leaving the object with no pid.
        Stop(SIGKILL);
        return -1;
    }

    // Sends `signal` and waits for the end, killing it after a few seconds.
    void Stop(int signal)
    {
        // Running reaps a child that has already ended, in which case no signal is sent.
        if (!Running()) return;
        kill(m_Pid, signal);
        // Up to 100 checks 50 ms apart, about five seconds, for the child to end after the first
        // signal.
        for (int i = 0; i < 100 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Running()) {
            kill(m_Pid, SIGKILL);
            // The blocking waitpid after SIGKILL reaps the child so no zombie remains.
            waitpid(m_Pid, nullptr, 0);
        }
        // Reset in every case, so the destructor's Stop after an explicit Stop does nothing.
        m_Pid = -1;
    }

private:
    pid_t m_Pid = -1;
};

// Polls `ready` until it holds or `timeout` passes.
template <typename Predicate>
bool WaitFor(Predicate ready, std::chrono::milliseconds timeout)
{
    // ready is tested before the clock, so a predicate already true returns true even with a zero
    // timeout; after that it is re-tested every 20 ms, overshooting the deadline by at most one
    // sleep plus one test.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A one-track song from (tick, message) pairs, with an end-of-track event.
inline CMidi Song(std::uint16_t division, std::initializer_list<std::pair<std::uint32_t, std::vector<std::uint8_t>>> events,
                  std::uint32_t endTick)
{
    CMidi song(1, division);
    for (const auto& [tick, message] : events) song.InsertMsg(tick, 0, message);
    // The end-of-track meta event at endTick marks where the track ends, apart from where the last
    // note falls.
    song.InsertMsg(endTick, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    return song;
}

// Root mean square of a stretch of samples.
inline double Rms(std::span<const float> samples)
{
    // An empty stretch yields 0 instead of dividing by zero. Otherwise the squares are summed in
    // double: {3, -4} gives sqrt(25 / 2), about 3.54.
    if (samples.empty()) return 0;
    double sum = 0;
    for (float s : samples) sum += double{s} * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The frequency of the strongest FFT bin of a Hann-windowed stretch.
inline double PeakFrequency(std::span<const float> samples, double sampleRate)
{
    // Only the largest power-of-two prefix is analysed: 1000 samples give n = 512, and the last
    // 488 are ignored.
    std::size_t n = 1;
    while (n * 2 <= samples.size()) n *= 2;
    std::vector<std::complex<double>> data(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A Hann window tapers both ends to zero, which limits leakage into neighbouring bins.
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
        data[i] = samples[i] * window;
    }
    // Bit-reversal reordering: j tracks the reversed index of i, so for n = 8 index 1 swaps with 4
    // and 3 with 6.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    // Iterative butterflies that double the span each pass; step is the twiddle factor
    // e^(-2πi/length) for that span.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(length));
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < length / 2; ++k, w *= step) {
                const auto u = data[i + k];
                const auto v = data[i + k + length / 2] * w;
                data[i + k] = u + v;
                data[i + k + length / 2] = u - v;
            }
        }
    }
    // Bin 0, the constant offset, is skipped. Only bins below n/2 are searched, since a real
    // input's spectrum mirrors above it.
    std::size_t best = 1;
    for (std::size_t k = 1; k < n / 2; ++k)
        if (std::abs(data[k]) > std::abs(data[best])) best = k;
    // Bin index to hertz: bin 10 of n = 1024 at 48000 Hz gives 10 * 48000 / 1024 = 468.75 Hz. The
    // resolution is sampleRate / n.
    return static_cast<double>(best) * sampleRate / static_cast<double>(n);
}

}  // namespace tamsel::test
