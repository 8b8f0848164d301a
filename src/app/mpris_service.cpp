#include "app/mpris_service.h"

#include <utility>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <unistd.h>

#include "app/logic/tamsel_commands.h"
#include "app/logic/transport_commands.h"
#include "app/native_path.h"
#include "playback/playback_limits.h"

namespace tamsel::app {

namespace {

constexpr const char* kServiceName = "org.mpris.MediaPlayer2.tamsel";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// org.mpris.MediaPlayer2: the program itself.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService& service) : QDBusAbstractAdaptor(&service), m_Service(service) {}

    [[nodiscard]] bool CanQuit() const { return true; }
    [[nodiscard]] bool CanRaise() const { return true; }
    [[nodiscard]] bool HasTrackList() const { return false; }
    [[nodiscard]] QString Identity() const { return QStringLiteral("Tamsel"); }
    [[nodiscard]] QString DesktopEntry() const { return QStringLiteral("tamsel"); }
    [[nodiscard]] QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    [[nodiscard]] QStringList SupportedMimeTypes() const
    {
        return {QStringLiteral("application/x-pellomar"), QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi")};
    }

public slots:
    void Raise()
    {
        QWidget& window = m_Service.Window();
        window.show();
        window.raise();
        window.activateWindow();
    }
    // Closed once the call has been answered: closing tears the service down.
    void Quit()
    {
        QTimer::singleShot(0, &m_Service.Window(), [window = &m_Service.Window()] { window->close(); });
    }

private:
    MprisService& m_Service;
};

// org.mpris.MediaPlayer2.Player: the transport.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ MinimumRate)
    Q_PROPERTY(double MaximumRate READ MaximumRate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit MprisPlayerAdaptor(MprisService& service) : QDBusAbstractAdaptor(&service), m_Service(service) {}

    [[nodiscard]] QString PlaybackStatus() const { return FromUtf8(Now().status); }
    [[nodiscard]] QString LoopStatus() const { return FromUtf8(Now().loopStatus); }
    void SetLoopStatus(const QString& status)
    {
        if (const auto mode = LoopModeNamed(status.toStdString()))
            m_Service.Run([&] { m_Service.Transport().SetLoop(*mode); });
    }
    [[nodiscard]] double Rate() const { return Now().rate; }
    // A rate of 0 asks for a pause.
    void SetRate(double rate)
    {
        if (rate == 0) {
            m_Service.Run([&] { m_Service.Transport().OnPause(); });
        } else if (const auto speed = SpeedForRate(rate)) {
            m_Service.Run([&] { m_Service.Transport().SetSpeed(*speed); });
        }
    }
    [[nodiscard]] bool Shuffle() const { return Now().shuffle; }
    void SetShuffle(bool on)
    {
        m_Service.Run([&] { m_Service.Transport().SetShuffle(on); });
    }
    [[nodiscard]] QVariantMap Metadata() const
    {
        const TrackValues track = Now().track;
        QVariantMap map;
        map.insert(QStringLiteral("mpris:trackid"),
                   QVariant::fromValue(QDBusObjectPath(QString::fromStdString(track.id))));
        if (track.file.empty()) return map;
        map.insert(QStringLiteral("mpris:length"), qlonglong(track.lengthUs));
        map.insert(QStringLiteral("xesam:title"), FromUtf8(track.title));
        map.insert(QStringLiteral("xesam:url"),
                   QString::fromLatin1(QUrl::fromLocalFile(QFile::decodeName(track.file.c_str())).toEncoded()));
        map.insert(QStringLiteral("xesam:trackNumber"), track.trackNumber);
        return map;
    }
    [[nodiscard]] double Volume() const { return Now().volume; }
    void SetVolume(double volume)
    {
        if (const auto percent = VolumePercentOf(volume))
            m_Service.Run([&] { m_Service.Transport().SetVolume(*percent); });
    }
    [[nodiscard]] qlonglong Position() const { return Microseconds(m_Service.Transport().Elapsed()); }
    [[nodiscard]] double MinimumRate() const { return kMinSpeed; }
    [[nodiscard]] double MaximumRate() const { return kMaxSpeed; }
    [[nodiscard]] bool CanGoNext() const { return Now().canGoNext; }
    [[nodiscard]] bool CanGoPrevious() const { return Now().canGoPrevious; }
    [[nodiscard]] bool CanPlay() const { return Now().canPlay; }
    [[nodiscard]] bool CanPause() const { return Now().canPause; }
    [[nodiscard]] bool CanSeek() const { return Now().canSeek; }
    [[nodiscard]] bool CanControl() const { return true; }

public slots:
    void Next() { Transport(&TransportCommands::OnNext); }
    void Previous() { Transport(&TransportCommands::OnPrevious); }
    void Pause() { Transport(&TransportCommands::OnPause); }
    void PlayPause() { Transport(&TransportCommands::OnPlayPause); }
    void Stop() { Transport(&TransportCommands::OnStop); }
    void Play() { Transport(&TransportCommands::OnPlay); }
    void Seek(qlonglong offset)
    {
        m_Service.Run([&] { m_Service.Transport().SeekBy(FromMicroseconds(offset)); });
    }
    // Ignored for a song that is no longer the current one, or a position outside it.
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position)
    {
        const TrackValues track = Now().track;
        if (trackId.path().toStdString() != track.id || position < 0 || position > track.lengthUs) return;
        m_Service.Run([&] { m_Service.Transport().SeekTo(FromMicroseconds(position)); });
    }
    // Opens a file of this machine as the window's Open does, once the call
    // has been answered (a message box may follow), and plays it.
    void OpenUri(const QString& uri)
    {
        QTimer::singleShot(0, this, [this, url = uri.toStdString()] {
            m_Service.Run([&] {
                const auto path = m_Service.Commands().OpenFileUrl(url);
                if (path && m_Service.Commands().SongPath() == *path) m_Service.Transport().OnPlay();
            });
        });
    }

signals:
    void Seeked(qlonglong Position);

private:
    [[nodiscard]] PlayerValues Now() const
    {
        return m_Service.Describe();
    }
    void Transport(void (TransportCommands::*command)())
    {
        m_Service.Run([&] { (m_Service.Transport().*command)(); });
    }

    MprisService& m_Service;
};

MprisService::MprisService(TransportCommands& transport, TamselCommands& commands, QWidget& window,
                           std::function<void()> afterCommand)
    : m_Transport(transport), m_Commands(commands), m_Window(window), m_AfterCommand(std::move(afterCommand))
{
    new MprisRootAdaptor(*this);
    m_Player = new MprisPlayerAdaptor(*this);
    m_Values = Describe();
    m_Jumps = m_Transport.Jumps();
    m_LastUpdate = std::chrono::steady_clock::now();
}

MprisService::~MprisService() { Unregister(); }

std::unique_ptr<MprisService> MprisService::Register(TransportCommands& transport, TamselCommands& commands,
                                                     QWidget& window, std::function<void()> afterCommand)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    auto service = std::make_unique<MprisService>(transport, commands, window, std::move(afterCommand));
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), service.get(), QDBusConnection::ExportAdaptors))
        return nullptr;
    // A second Tamsel takes a name of its own, as players do.
    QString name = QString::fromLatin1(kServiceName);
    if (!bus.registerService(name)) {
        name += QStringLiteral(".instance%1").arg(::getpid());
        if (!bus.registerService(name)) {
            bus.unregisterObject(QString::fromLatin1(kObjectPath));
            return nullptr;
        }
    }
    service->m_ServiceName = name;
    service->m_Registered = true;
    return service;
}

void MprisService::Unregister()
{
    if (!m_Registered) return;
    m_Registered = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    bus.unregisterService(m_ServiceName);
}

PlayerValues MprisService::Describe()
{
    // Each song opened gets a track id of its own.
    if (m_Commands.SongPath() != m_SongPath) {
        m_SongPath = m_Commands.SongPath();
        ++m_Serial;
    }
    return DescribePlayer(m_Transport, m_Commands, m_Serial);
}

void MprisService::Run(const std::function<void()>& command)
{
    command();
    if (m_AfterCommand) m_AfterCommand();
}

void MprisService::Update()
{
    if (!m_Registered) return;
    const PlayerValues now = Describe();
    const auto changed = ChangedProperties(m_Values, now);
    m_Values = now;
    if (!changed.empty()) {
        QVariantMap values;
        for (const std::string_view name : changed) {
            const QByteArray property(name.data(), static_cast<qsizetype>(name.size()));
            values.insert(QString::fromLatin1(property), m_Player->property(property.constData()));
        }
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QString::fromLatin1(kPlayerInterface) << values << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }
    // Jumps made through the window's commands are known; others (the song
    // view's ruler, the repeat) show in the position.
    const auto clock = std::chrono::steady_clock::now();
    const std::chrono::nanoseconds position = m_Transport.Elapsed();
    const bool jumped = m_Transport.Jumps() != m_Jumps ||
                        (now.canSeek && PositionJumped(m_LastPosition, position, clock - m_LastUpdate, now.rate,
                                                       m_WasRunning));
    m_Jumps = m_Transport.Jumps();
    m_LastPosition = position;
    m_LastUpdate = clock;
    m_WasRunning = now.status == "Playing";
    if (jumped) emit m_Player->Seeked(Microseconds(position));
}

}  // namespace tamsel::app

#include "mpris_service.moc"
