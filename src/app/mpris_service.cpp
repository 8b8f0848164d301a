/*
 * Answers MPRIS 2 calls on the session bus directly. handleMessage sends property Get, GetAll and
 * Set to Read, ReadAll and SetProperty, and every other call to CallMethod; each call is checked
 * against the kMethods and kProperties tables that introspect() also lists. Commands from the bus
 * go through Run, which wraps them in the dialogs' outside-call state and then calls the refresh
 * callback. Update compares a fresh Describe() snapshot with the previous one to send
 * PropertiesChanged. It reports a seek when the transport's jump counter moves or when the
 * position changes unexpectedly. Describe bumps a serial whenever the open song changes, and that
 * serial feeds the track id.
 */
#include "app/mpris_service.h"

#include <string_view>
#include <utility>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <unistd.h>

#include "app/logic/tamsel_commands.h"
#include "app/logic/transport_commands.h"
#include "app/logic/user_dialogs.h"
#include "app/native_path.h"
#include "playback/playback_limits.h"
#include "io/file_url.h"

namespace tamsel::app {

namespace {

// This is the well-known bus name. Register falls back to a name with a per-process suffix when
// another process already holds it.
constexpr const char* kServiceName = "org.mpris.MediaPlayer2.tamsel";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectableInterface = "org.freedesktop.DBus.Introspectable";

// One row per callable method. A call whose signature differs from `signature` in any way is
// refused, and introspect() pastes `arguments` verbatim inside the method element.
struct Method {
    const char* interface;
    const char* name;
    const char* signature;  // of its arguments
    const char* arguments;  // as introspection lists them
};

// Dispatch and introspection both read this one list. A method added here also needs a branch in
// CallMethod; without one, the call gets an empty success reply and nothing happens.
constexpr Method kMethods[] = {
    {kRootInterface, "Raise", "", ""},
    {kRootInterface, "Quit", "", ""},
    {kPlayerInterface, "Next", "", ""},
    {kPlayerInterface, "Previous", "", ""},
    {kPlayerInterface, "Pause", "", ""},
    {kPlayerInterface, "PlayPause", "", ""},
    {kPlayerInterface, "Stop", "", ""},
    {kPlayerInterface, "Play", "", ""},
    {kPlayerInterface, "Seek", "x", R"(<arg name="Offset" type="x" direction="in"/>)"},
    {kPlayerInterface, "SetPosition", "ox",
     R"(<arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/>)"},
    {kPlayerInterface, "OpenUri", "s", R"(<arg name="Uri" type="s" direction="in"/>)"},
};

// `writable` decides whether SetProperty accepts a Set and whether introspect() prints readwrite
// or read. `type` is compared exactly with the signature of the incoming value.
struct Property {
    const char* interface;
    const char* name;
    const char* type;  // its D-Bus signature
    bool writable;
};

// Read answers every entry by name. Write acts only on the four entries marked writable.
constexpr Property kProperties[] = {
    {kRootInterface, "CanQuit", "b", false},
    {kRootInterface, "CanRaise", "b", false},
    {kRootInterface, "HasTrackList", "b", false},
    {kRootInterface, "Identity", "s", false},
    {kRootInterface, "DesktopEntry", "s", false},
    {kRootInterface, "SupportedUriSchemes", "as", false},
    {kRootInterface, "SupportedMimeTypes", "as", false},
    {kPlayerInterface, "PlaybackStatus", "s", false},
    {kPlayerInterface, "LoopStatus", "s", true},
    {kPlayerInterface, "Rate", "d", true},
    {kPlayerInterface, "Shuffle", "b", true},
    {kPlayerInterface, "Metadata", "a{sv}", false},
    {kPlayerInterface, "Volume", "d", true},
    {kPlayerInterface, "Position", "x", false},
    {kPlayerInterface, "MinimumRate", "d", false},
    {kPlayerInterface, "MaximumRate", "d", false},
    {kPlayerInterface, "CanGoNext", "b", false},
    {kPlayerInterface, "CanGoPrevious", "b", false},
    {kPlayerInterface, "CanPlay", "b", false},
    {kPlayerInterface, "CanPause", "b", false},
    {kPlayerInterface, "CanSeek", "b", false},
    {kPlayerInterface, "CanControl", "b", false},
};

// The cast is needed because string_view sizes are unsigned while QString takes a qsizetype
// length.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// An empty interface matches any, as the D-Bus rules allow.
bool Matches(const QString& asked, const char* interface) { return asked.isEmpty() || asked == QLatin1String(interface); }

// Linear search over the few rows. The first row whose interface and name both match wins, and
// nullptr makes the caller reply UnknownMethod.
const Method* FindMethod(const QString& interface, const QString& name)
{
    for (const Method& method : kMethods)
        if (Matches(interface, method.interface) && name == QLatin1String(method.name)) return &method;
    return nullptr;
}

// Same search over the property table. nullptr makes Get and Set reply UnknownProperty.
const Property* FindProperty(const QString& interface, const QString& name)
{
    for (const Property& property : kProperties)
        if (Matches(interface, property.interface) && name == QLatin1String(property.name)) return &property;
    return nullptr;
}

// The D-Bus type a value arrived as.
QString SignatureOf(const QVariant& value)
{
    // Arrays and dicts arrive still packed as a QDBusArgument, so their signature is read from the
    // argument itself. Plain values map through their meta type. A type with no D-Bus mapping
    // yields an empty string, which matches no property's type.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qvariant_cast<QDBusArgument>(value).currentSignature();
    const char* signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QString::fromLatin1(signature) : QString();
}

// Holds the dialogs to the messages of a call from outside while it runs.
class OutsideCall {
public:
    // Scope guard: the destructor ends the outside call on every exit from the scope, including an
    // exception from the command, so BeginOutsideCall and EndOutsideCall pair up.
    OutsideCall(UserDialogs& dialogs, const std::filesystem::path& file) : m_Dialogs(dialogs)
    {
        m_Dialogs.BeginOutsideCall(file);
    }
    ~OutsideCall() { m_Dialogs.EndOutsideCall(); }
    OutsideCall(const OutsideCall&) = delete;
    OutsideCall& operator=(const OutsideCall&) = delete;

private:
    UserDialogs& m_Dialogs;
};

}  // namespace

// A first snapshot, jump count and clock reading are taken here. As a result, the first Update
// reports only what changed after construction, and its elapsed time is measured from this point.
MprisService::MprisService(TransportCommands& transport, TamselCommands& commands, QWidget& window,
                           UserDialogs& dialogs, std::function<void()> afterCommand)
    : m_Transport(transport),
      m_Commands(commands),
      m_Window(window),
      m_Dialogs(dialogs),
      m_AfterCommand(std::move(afterCommand))
{
    m_Values = Describe();
    m_Jumps = m_Transport.Jumps();
    m_LastUpdate = std::chrono::steady_clock::now();
}

// Unregister does nothing unless Register completed, so destroying a service that never reached
// the bus touches the bus not at all.
MprisService::~MprisService() { Unregister(); }

std::unique_ptr<MprisService> MprisService::Register(TransportCommands& transport, TamselCommands& commands,
                                                     QWidget& window, UserDialogs& dialogs,
                                                     std::function<void()> afterCommand)
{
    // Every failure below returns nullptr, and the caller then runs without the service.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    auto service = std::make_unique<MprisService>(transport, commands, window, dialogs, std::move(afterCommand));
    // The object goes on the bus before the name is claimed. If no name can be had, the object is
    // removed again before returning.
    if (!bus.registerVirtualObject(QString::fromLatin1(kObjectPath), service.get())) return nullptr;
    // A second Tamsel takes a name of its own, as players do.
    QString name = QString::fromLatin1(kServiceName);
    if (!bus.registerService(name)) {
        // For example, process id 4321 gives org.mpris.MediaPlayer2.tamsel.instance4321. The name
        // keeps the org.mpris.MediaPlayer2 prefix by which MPRIS players are found.
        name += QStringLiteral(".instance%1").arg(::getpid());
        if (!bus.registerService(name)) {
            bus.unregisterObject(QString::fromLatin1(kObjectPath));
            return nullptr;
        }
    }
    // These fields are set only after both registrations succeed, so Unregister undoes exactly
    // what was done.
    service->m_ServiceName = name;
    service->m_Registered = true;
    return service;
}

void MprisService::Unregister()
{
    // The flag is cleared first, so a later call, such as the one from the destructor after an
    // explicit Unregister, returns at once.
    if (!m_Registered) return;
    m_Registered = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    bus.unregisterService(m_ServiceName);
}

// `path` is ignored, and the same XML describes the one object. For each interface it lists the
// methods, then (for the player only) the Seeked signal, then the properties, all taken from the
// tables.
QString MprisService::introspect(const QString& path) const
{
    static_cast<void>(path);
    QString xml;
    for (const char* interface : {kRootInterface, kPlayerInterface}) {
        xml += QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(interface));
        for (const Method& method : kMethods)
            if (std::string_view(method.interface) == interface)
                xml += QStringLiteral("    <method name=\"%1\">%2</method>\n")
                           .arg(QLatin1String(method.name), QLatin1String(method.arguments));
        if (std::string_view(interface) == kPlayerInterface)
            xml += QStringLiteral("    <signal name=\"Seeked\"><arg name=\"Position\" type=\"x\"/></signal>\n");
        for (const Property& property : kProperties)
            if (std::string_view(property.interface) == interface)
                xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"%3\"/>\n")
                           .arg(QLatin1String(property.name), QLatin1String(property.type),
                                QLatin1String(property.writable ? "readwrite" : "read"));
        xml += QStringLiteral("  </interface>\n");
    }
    return xml;
}

bool MprisService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Returning false leaves signals, replies and errors to Qt.
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    // Qt answers Introspect from introspect().
    if (message.interface() == QLatin1String(kIntrospectableInterface)) return false;
    QDBusMessage reply;
    if (message.interface() == QLatin1String(kPropertiesInterface)) {
        const QString member = message.member();
        const QString signature = message.signature();
        const QList<QVariant> arguments = message.arguments();
        // The signature is checked before the arguments are indexed. A matching "ss" or "ssv"
        // guarantees that arguments[0] and arguments[1] exist and are strings.
        if (member == QLatin1String("Get") && signature == QLatin1String("ss")) {
            const QString interface = arguments[0].toString();
            const Property* property = FindProperty(interface, arguments[1].toString());
            // Read receives the found row's own interface, so a Get with an empty interface still
            // reaches the right branch in Read.
            reply = property ? message.createReply(QVariant::fromValue(
                                   QDBusVariant(Read(QLatin1String(property->interface), arguments[1].toString()))))
                             : message.createErrorReply(QDBusError::UnknownProperty,
                                                        QStringLiteral("No property %1").arg(arguments[1].toString()));
        } else if (member == QLatin1String("GetAll") && signature == QLatin1String("s")) {
            // An interface that matches no row gives an empty map rather than an error.
            reply = message.createReply(QVariant::fromValue(ReadAll(arguments[0].toString())));
        } else if (member == QLatin1String("Set") && signature == QLatin1String("ssv")) {
            reply = SetProperty(message);
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod,
                                             QStringLiteral("No method %1(%2)").arg(member, signature));
        }
    } else {
        reply = CallMethod(message);
    }
    // A caller that asked for no reply gets none, but the call has still run. Returning true tells
    // Qt that the message is handled.
    if (message.isReplyRequired()) connection.send(reply);
    return true;
}

PlayerValues MprisService::Describe()
{
    // Each song opened gets a track id of its own.
    if (m_Commands.SongPath() != m_SongPath) {
        // Only a change of path bumps the serial. For example, opening a.mid and then b.mid moves
        // the serial from 1 to 2, while a later check with b.mid still open leaves it at 2.
        m_SongPath = m_Commands.SongPath();
        ++m_Serial;
    }
    return DescribePlayer(m_Transport, m_Commands, m_Serial);
}

QVariant MprisService::Read(const QString& interface, const QString& name)
{
    if (interface == QLatin1String(kRootInterface)) {
        if (name == QLatin1String("CanQuit") || name == QLatin1String("CanRaise")) return true;
        if (name == QLatin1String("HasTrackList")) return false;
        if (name == QLatin1String("Identity")) return QStringLiteral("Tamsel");
        if (name == QLatin1String("DesktopEntry")) return QStringLiteral("tamsel");
        if (name == QLatin1String("SupportedUriSchemes")) return QStringList{QStringLiteral("file")};
        if (name == QLatin1String("SupportedMimeTypes"))
            return QStringList{QStringLiteral("application/x-pellomar"), QStringLiteral("audio/midi"),
                               QStringLiteral("audio/x-midi")};
        return {};
    }
    if (interface != QLatin1String(kPlayerInterface)) return {};
    // Position, the rate limits and CanControl are answered before Describe. Reading them
    // therefore builds no snapshot and cannot bump the song serial.
    if (name == QLatin1String("Position")) return qlonglong(Microseconds(m_Transport.Elapsed()));
    if (name == QLatin1String("MinimumRate")) return kMinSpeed;
    if (name == QLatin1String("MaximumRate")) return kMaxSpeed;
    if (name == QLatin1String("CanControl")) return true;
    const PlayerValues now = Describe();
    if (name == QLatin1String("PlaybackStatus")) return FromUtf8(now.status);
    if (name == QLatin1String("LoopStatus")) return FromUtf8(now.loopStatus);
    if (name == QLatin1String("Rate")) return now.rate;
    if (name == QLatin1String("Shuffle")) return now.shuffle;
    if (name == QLatin1String("Volume")) return now.volume;
    if (name == QLatin1String("CanGoNext")) return now.canGoNext;
    if (name == QLatin1String("CanGoPrevious")) return now.canGoPrevious;
    if (name == QLatin1String("CanPlay")) return now.canPlay;
    if (name == QLatin1String("CanPause")) return now.canPause;
    if (name == QLatin1String("CanSeek")) return now.canSeek;
    if (name != QLatin1String("Metadata")) return {};
    const TrackValues& track = now.track;
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(FromUtf8(track.id))));
    // With no file, the map holds only the track id. Length, title, url and track number are added
    // only for an open song.
    if (track.file.empty()) return map;
    map.insert(QStringLiteral("mpris:length"), qlonglong(track.lengthUs));
    map.insert(QStringLiteral("xesam:title"), FromUtf8(track.title));
    map.insert(QStringLiteral("xesam:url"), QString::fromStdString(FileUrl(track.file)));
    map.insert(QStringLiteral("xesam:trackNumber"), track.trackNumber);
    return map;
}

QVariantMap MprisService::ReadAll(const QString& interface)
{
    QVariantMap values;
    // Each property is read separately through Read, so a GetAll with an empty interface returns
    // the values of both interfaces in one map. Each player property after CanControl takes its
    // own Describe snapshot.
    for (const Property& property : kProperties)
        if (Matches(interface, property.interface))
            values.insert(QLatin1String(property.name), Read(QLatin1String(property.interface), QLatin1String(property.name)));
    return values;
}

QDBusMessage MprisService::SetProperty(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // handleMessage already checked the signature ssv, so all three arguments exist here.
    const QString name = arguments[1].toString();
    const Property* property = FindProperty(arguments[0].toString(), name);
    if (!property) return message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No property %1").arg(name));
    if (!property->writable)
        return message.createErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("%1 is read-only").arg(name));
    // The inner value is unwrapped without conversion so that its real D-Bus type can be compared.
    // For example, a Volume sent as the string "0.5" has type s, not d, and is refused with
    // InvalidArgs.
    const QVariant value = qvariant_cast<QDBusVariant>(arguments[2]).variant();
    const QString type = SignatureOf(value);
    if (type != QLatin1String(property->type))
        return message.createErrorReply(
            QDBusError::InvalidArgs,
            QStringLiteral("%1 takes a value of type %2, not %3").arg(name, QLatin1String(property->type), type));
    Write(name, value);
    return message.createReply();
}

void MprisService::Write(const QString& name, const QVariant& value)
{
    // If LoopModeNamed, SpeedForRate or VolumePercentOf gives no value, no command runs, so the
    // window is not refreshed. The Set caller still receives a success reply.
    if (name == QLatin1String("LoopStatus")) {
        // Capturing by reference holds here because Run calls the lambda before it returns.
        if (const auto mode = LoopModeNamed(value.toString().toStdString())) Run([&] { m_Transport.SetLoop(*mode); });
    } else if (name == QLatin1String("Rate")) {
        // A rate of 0 asks for a pause.
        const double rate = value.toDouble();
        // Only an exact 0 pauses. Any other rate goes through SpeedForRate, and the speed stays
        // unchanged when that gives nothing.
        if (rate == 0) {
            Run([&] { m_Transport.OnPause(); });
        } else if (const auto speed = SpeedForRate(rate)) {
            Run([&] { m_Transport.SetSpeed(*speed); });
        }
    } else if (name == QLatin1String("Shuffle")) {
        Run([&] { m_Transport.SetShuffle(value.toBool()); });
    } else if (name == QLatin1String("Volume")) {
        if (const auto percent = VolumePercentOf(value.toDouble())) Run([&] { m_Transport.SetVolume(*percent); });
    }
}

// Methods of both interfaces arrive here. A call with an empty interface is matched by its name
// alone.
QDBusMessage MprisService::CallMethod(const QDBusMessage& message)
{
    const Method* method = FindMethod(message.interface(), message.member());
    if (!method)
        return message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No method %1").arg(message.member()));
    // The signature must match exactly. For example, a Seek carrying a 32-bit i instead of x is
    // refused before any argument is read.
    if (message.signature() != QLatin1String(method->signature))
        return message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("%1 takes arguments of type (%2)")
                                                                      .arg(message.member(), QLatin1String(method->signature)));
    const QList<QVariant> arguments = message.arguments();
    const std::string_view name = method->name;
    if (name == "Raise") {
        m_Window.show();
        m_Window.raise();
        m_Window.activateWindow();
    } else if (name == "Quit") {
        // Closed once the call has been answered: closing tears the service down.
        QTimer::singleShot(0, &m_Window, [window = &m_Window] { window->close(); });
    } else if (name == "Next") {
        Run([&] { m_Transport.OnNext(); });
    } else if (name == "Previous") {
        Run([&] { m_Transport.OnPrevious(); });
    } else if (name == "Pause") {
        Run([&] { m_Transport.OnPause(); });
    } else if (name == "PlayPause") {
        Run([&] { m_Transport.OnPlayPause(); });
    } else if (name == "Stop") {
        Run([&] { m_Transport.OnStop(); });
    } else if (name == "Play") {
        Run([&] { m_Transport.OnPlay(); });
    } else if (name == "Seek") {
        // The offset is in microseconds and may be negative to seek backwards. For example,
        // -5000000 asks for five seconds back.
        const qlonglong offset = arguments[0].toLongLong();
        Run([&] { m_Transport.SeekBy(FromMicroseconds(offset)); });
    } else if (name == "SetPosition") {
        // Ignored for a song that is no longer the current one, or a position outside it.
        const TrackValues track = Describe().track;
        // A fresh Describe runs, so if the song has changed the serial has already moved on. A
        // track id handed out for the earlier song then fails the comparison below.
        const QString trackId = qvariant_cast<QDBusObjectPath>(arguments[0]).path();
        const qlonglong position = arguments[1].toLongLong();
        // Both bounds are inclusive, so a position equal to lengthUs seeks to the very end. An
        // ignored request still receives a success reply.
        if (trackId.toStdString() == track.id && position >= 0 && position <= track.lengthUs)
            Run([&] { m_Transport.SeekTo(FromMicroseconds(position)); });
    } else if (name == "OpenUri") {
        OpenUri(arguments[0].toString());
    }
    // Every recognised method ends here with an empty success reply, whether or not it acted.
    return message.createReply();
}

// Opens a file of this machine as the window's Open does, once the call has
// been answered, and plays it; the commands refuse a file of another machine.
void MprisService::OpenUri(const QString& uri)
{
    // The URL is copied into the lambda as a std::string so that it outlives the message. With
    // `this` as the timer's context, the open is dropped if the service is destroyed first.
    QTimer::singleShot(0, this, [this, url = uri.toStdString()] {
        FileUrlPath file = PathOfFileUrl(url);
        // A local URL yields its decoded path. Any other URL is passed as its raw text, so the
        // outside call still names what was asked for.
        const std::filesystem::path named = file.kind == FileUrlPath::Kind::Local ? std::move(file.path)
                                                                                  : std::filesystem::path(url);
        Run(
            [&] {
                const auto path = m_Commands.OpenFileUrl(url);
                // Play runs only when the open returned a path and that path is now the current
                // song. An open that yields nothing leaves playback as it was.
                if (path && m_Commands.SongPath() == *path) m_Transport.OnPlay();
            },
            named);
    });
}

void MprisService::Run(const std::function<void()>& command, const std::filesystem::path& file)
{
    // The guard is built before the command and destroyed after the refresh callback. Messages
    // raised by either therefore count as part of the outside call.
    const OutsideCall call(m_Dialogs, file);
    command();
    if (m_AfterCommand) m_AfterCommand();
}

// Commands that have no file of their own are treated as being about the current song.
void MprisService::Run(const std::function<void()>& command) { Run(command, m_Commands.SongPath()); }

void MprisService::Update()
{
    // Before Register succeeds, or after Unregister, nothing is sent and the stored snapshot does
    // not advance.
    if (!m_Registered) return;
    const PlayerValues now = Describe();
    // Each changed name is re-read through Read below, so the signal carries the same value a Get
    // would return.
    const auto changed = ChangedProperties(m_Values, now);
    m_Values = now;
    if (!changed.empty()) {
        QVariantMap values;
        for (const std::string_view name : changed) {
            const QString property = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
            values.insert(property, Read(QLatin1String(kPlayerInterface), property));
        }
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                         QString::fromLatin1(kPropertiesInterface),
                                                         QStringLiteral("PropertiesChanged"));
        // The arguments follow PropertiesChanged's form: interface, changed values, invalidated
        // names. Nothing is invalidated, so the last list is empty.
        signal << QString::fromLatin1(kPlayerInterface) << values << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }
    // Jumps made through the window's commands are known; others (the song
    // view's ruler, the repeat) show in the position.
    const auto clock = std::chrono::steady_clock::now();
    const std::chrono::nanoseconds position = m_Transport.Elapsed();
    // A jump is counted when the transport's jump counter moved. When seeking is possible, a jump
    // is also counted if PositionJumped judges the change from the previous and new positions, the
    // clock time between them, the rate, and whether playback was running.
    const bool jumped = m_Transport.Jumps() != m_Jumps ||
                        (now.canSeek && PositionJumped(m_LastPosition, position, clock - m_LastUpdate, now.rate,
                                                       m_WasRunning));
    // All four values are stored on every Update, so each run compares only with the run just
    // before it.
    m_Jumps = m_Transport.Jumps();
    m_LastPosition = position;
    m_LastUpdate = clock;
    m_WasRunning = now.status == "Playing";
    if (jumped) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                         QString::fromLatin1(kPlayerInterface), QStringLiteral("Seeked"));
        // Seeked carries the new position in microseconds, the same unit that Position uses.
        signal << qlonglong(Microseconds(position));
        QDBusConnection::sessionBus().send(signal);
    }
}

}  // namespace tamsel::app
