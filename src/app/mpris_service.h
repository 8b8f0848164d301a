#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include <QDBusVirtualObject>
#include <QString>
#include <QVariantMap>

#include "app/logic/mpris_values.h"

class QDBusMessage;
class QWidget;

namespace tamsel::app {

class TamselCommands;
class TransportCommands;
class UserDialogs;

// The window as a media player on the session bus (MPRIS 2), for media keys
// and the desktop's player controls. Each call goes through the window's
// commands; Update() announces what has changed since it last ran.
//
// The object answers its messages itself rather than through Qt's adaptors:
// those convert a property's new value to the property's type (the string
// "0.5" to a volume, 1 to true) where a value of the wrong type must be refused.
class MprisService final : public QDBusVirtualObject {
    Q_OBJECT

public:
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    // Registered on the session bus, or nothing when no bus is reachable:
    // the window then runs as without it, silently. `afterCommand` runs
    // after each command from the bus, to refresh the window; the commands'
    // messages go to `dialogs` as those of a call from outside.
    [[nodiscard]] static std::unique_ptr<MprisService> Register(TransportCommands& transport,
                                                                TamselCommands& commands, QWidget& window,
                                                                UserDialogs& dialogs,
                                                                std::function<void()> afterCommand);
    ~MprisService() override;

    // Sends PropertiesChanged for what changed, and Seeked after a jump.
    void Update();
    // Leaves the bus; the window is closing.
    void Unregister();

    [[nodiscard]] const QString& ServiceName() const noexcept { return m_ServiceName; }

    // Use Register(); the service is not on the bus until then.
    MprisService(TransportCommands& transport, TamselCommands& commands, QWidget& window, UserDialogs& dialogs,
                 std::function<void()> afterCommand);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    [[nodiscard]] PlayerValues Describe();
    // The value of property `name` of `interface`; invalid when there is none.
    [[nodiscard]] QVariant Read(const QString& interface, const QString& name);
    [[nodiscard]] QVariantMap ReadAll(const QString& interface);
    [[nodiscard]] QDBusMessage SetProperty(const QDBusMessage& message);
    [[nodiscard]] QDBusMessage CallMethod(const QDBusMessage& message);
    void Write(const QString& name, const QVariant& value);
    void OpenUri(const QString& uri);
    // Runs a command of the bus's about `file`, then refreshes the window.
    void Run(const std::function<void()>& command, const std::filesystem::path& file);
    void Run(const std::function<void()>& command);

    TransportCommands& m_Transport;
    TamselCommands& m_Commands;
    QWidget& m_Window;
    UserDialogs& m_Dialogs;
    std::function<void()> m_AfterCommand;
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
