#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "app/logic/mpris_values.h"

class QWidget;

namespace tamsel::app {

class MprisPlayerAdaptor;
class TamselCommands;
class TransportCommands;

// The window as a media player on the session bus (MPRIS 2), for media keys
// and the desktop's player controls. Each call goes through the window's
// commands; Update() announces what has changed since it last ran.
class MprisService final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    // Registered on the session bus, or nothing when no bus is reachable:
    // the window then runs as without it, silently. `afterCommand` runs
    // after each command from the bus, to refresh the window.
    [[nodiscard]] static std::unique_ptr<MprisService> Register(TransportCommands& transport,
                                                                TamselCommands& commands, QWidget& window,
                                                                std::function<void()> afterCommand);
    ~MprisService() override;

    // Sends PropertiesChanged for what changed, and Seeked after a jump.
    void Update();
    // Leaves the bus; the window is closing.
    void Unregister();

    [[nodiscard]] const QString& ServiceName() const noexcept { return m_ServiceName; }

    // Use Register(); the service is not on the bus until then.
    MprisService(TransportCommands& transport, TamselCommands& commands, QWidget& window,
                 std::function<void()> afterCommand);

    // For the adaptors.
    [[nodiscard]] TransportCommands& Transport() const noexcept { return m_Transport; }
    [[nodiscard]] TamselCommands& Commands() const noexcept { return m_Commands; }
    [[nodiscard]] QWidget& Window() const noexcept { return m_Window; }
    [[nodiscard]] PlayerValues Describe();
    // Runs a command of the bus's, then refreshes the window.
    void Run(const std::function<void()>& command);

private:

    TransportCommands& m_Transport;
    TamselCommands& m_Commands;
    QWidget& m_Window;
    std::function<void()> m_AfterCommand;
    MprisPlayerAdaptor* m_Player = nullptr;  // the player interface's adaptor, a child
    QString m_ServiceName;
    PlayerValues m_Values;
    std::filesystem::path m_SongPath;  // the song m_Serial counts
    std::uint64_t m_Serial = 0;
    std::uint64_t m_Jumps = 0;
    // Where the position stood at the last Update, and when.
    std::chrono::nanoseconds m_LastPosition{0};
    std::chrono::steady_clock::time_point m_LastUpdate;
    bool m_WasRunning = false;
    bool m_Registered = false;
};

}  // namespace tamsel::app
