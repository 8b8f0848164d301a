#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace tamsel::test {

// A PulseAudio daemon of the test's own, in user mode even as root: every
// path it would touch points into a temporary directory, it listens on a
// socket there with anonymous access, and its only sink is a null sink.
class PulseServer {
public:
    // `sink`: the null sink's rate, channels and format, as module-null-sink takes them.
    explicit PulseServer(const std::string& sink = "rate=48000 channels=1")
    {
        std::filesystem::create_directories(m_Dir.Path() / "run");
        const auto dir = m_Dir.Path().string();
        m_Daemon.emplace(
            std::vector<std::string>{"pulseaudio", "--daemonize=no", "--system=no", "--use-pid-file=no", "--exit-idle-time=-1",
                                     "--disable-shm=yes", "-n", "-L",
                                     "module-native-protocol-unix auth-anonymous=1 socket=" + Socket().string(), "-L",
                                     "module-null-sink sink_name=tamsel_test " + sink},
            std::map<std::string, std::string>{{"HOME", dir},
                                               {"XDG_RUNTIME_DIR", dir + "/run"},
                                               {"XDG_CONFIG_HOME", dir + "/config"},
                                               {"PULSE_RUNTIME_PATH", dir + "/run/pulse"},
                                               {"PULSE_STATE_PATH", dir + "/state"}});
        m_Ready = test::WaitFor(
            [&] {
                ChildProcess info({"pactl", "--server=" + Server(), "info"});
                return info.Wait(std::chrono::seconds(5)) == 0;
            },
            std::chrono::seconds(15));
    }
    ~PulseServer()
    {
        if (m_Daemon) m_Daemon->Stop(SIGTERM);
    }

    [[nodiscard]] bool Ready() const { return m_Ready; }
    [[nodiscard]] std::filesystem::path Socket() const { return m_Dir.Path() / "native"; }
    [[nodiscard]] std::string Server() const { return "unix:" + Socket().string(); }
    [[nodiscard]] const std::filesystem::path& Dir() const { return m_Dir.Path(); }

private:
    test::TempFolder m_Dir;
    std::optional<ChildProcess> m_Daemon;
    bool m_Ready = false;
};

}  // namespace tamsel::test
