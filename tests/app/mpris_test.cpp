// The window as a media player on a session bus of the test's own, driven
// from outside with gdbus as the desktop's player controls would; and the
// window without any bus.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/qt_user_dialogs.h"
#include "app/tamsel_dlg.h"
#include "command_fixture.h"
#include "modal_answer.h"
#include "playback/system_synthesizer.h"
#include "offscreen_messages.h"
#include "session_bus.h"
#include "song_files.h"

extern char** environ;

namespace tamsel::app::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Song lengths are written as seconds times this, so 60 * 192 = 11520 ticks gives the minute song
// that the bus reports as 60000000 µs.
constexpr std::uint32_t kTicksPerSecond = 192;  // in the songs of SmfFile
// Every call goes to this bus name, so the window must have taken it before a test calls; once the
// window leaves the bus, calls fail with ServiceUnknown.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.tamsel");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Looks only one level deep: each top-level action of the menu bar is taken to own a menu, and the
// first item whose text matches exactly is returned.
QAction* ControlItem(const CTamselDlg& window, const char* itemText)
{
    for (QAction* menu : window.MenuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (item->text() == QString::fromUtf8(itemText)) return item;
    // A non-fatal failure, so the test goes on; callers use the result directly.
    ADD_FAILURE() << "no item " << itemText;
    return nullptr;
}

// Runs the window's events until `done` or 20 s have passed.
template <typename Done>
bool RunEventsUntil(Done&& done)
{
    // The events must keep running while waiting, since the window answers D-Bus calls and emits
    // its signals on this same thread.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // After 20000 ms the caller gets false and decides whether that fails the test.
        if (timer.elapsed() > 20000) return false;
        // Handles events for at most 5 ms per round, then checks `done` again.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// gdbus in a process of its own, while the window answers on this thread.
std::string Gdbus(const QStringList& arguments)
{
    // Waiting with events running, rather than blocking until gdbus exits, lets the window answer
    // the very call gdbus is waiting on.
    QProcess process;
    // Errors are merged into the returned text, so tests can look for D-Bus error names such as
    // InvalidArgs in the output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("gdbus"), arguments);
    EXPECT_TRUE(RunEventsUntil([&] { return process.state() == QProcess::NotRunning; })) << "gdbus hangs";
    return process.readAll().toStdString();
}

// Returns gdbus's printed reply, e.g. "()\n" for a method with no result or "(<'Stopped'>,)\n" for
// a property; extra arguments follow the method name.
std::string Call(const QString& method, const QStringList& arguments = {})
{
    return Gdbus(QStringList{"call", "--session", "--dest", kService, "--object-path", kPath, "--method", method} +
                 arguments);
}
// Prefixes the player interface, so "Play" calls org.mpris.MediaPlayer2.Player.Play.
std::string PlayerCall(const char* method, const QStringList& arguments = {})
{
    return Call(kPlayer + "." + method, arguments);
}
// Reads a property of the player interface through the standard Properties interface; the reply is
// a variant inside a one-element tuple.
std::string Get(const char* property)
{
    return Call("org.freedesktop.DBus.Properties.Get", {kPlayer, property});
}
// `value` is in gdbus's GVariant text syntax: "<1.5>" is a double, "<'0.5'>" a string, "<int32 0>"
// an int32, so tests can send each type on purpose.
std::string Set(const char* property, const char* value)
{
    return Call("org.freedesktop.DBus.Properties.Set", {kPlayer, property, value});
}

// The player's signals as a listener on the bus receives them.
class SignalLog final : public QObject {
    Q_OBJECT

public:
    // The last value announced for `property`; nothing when none was.
    [[nodiscard]] QVariant Changed(const QString& property) const
    {
        // Messages are scanned in arrival order and each match overwrites the last, so the newest
        // announcement wins; an invalid QVariant means none was seen.
        QVariant value;
        for (const QDBusMessage& message : m_Messages) {
            // PropertiesChanged carries the interface name, the map of changed values and the
            // invalidated names; only the map at index 1 is read, so shorter messages are skipped.
            if (message.member() != "PropertiesChanged" || message.arguments().size() < 2) continue;
            const auto changed = qdbus_cast<QVariantMap>(message.arguments()[1]);
            if (changed.contains(property)) value = changed[property];
        }
        return value;
    }
    // True when any Seeked signal carried exactly `position`, in microseconds; 7 s is 7000000.
    [[nodiscard]] bool Seeked(qlonglong position) const
    {
        for (const QDBusMessage& message : m_Messages)
            if (message.member() == "Seeked" && message.arguments().value(0).toLongLong() == position) return true;
        return false;
    }

public slots:
    // Connected to both signals in the test, so every message lands here in order.
    void Take(const QDBusMessage& message) { m_Messages.push_back(message); }

private:
    std::vector<QDBusMessage> m_Messages;
};

class MprisTest : public ::testing::Test {
protected:
    // Static so that all suites share one bus; see SetUpTestSuite.
    static std::unique_ptr<SessionBus> bus;

    // One bus for every suite of the program: Qt connects to the session bus
    // once, before the first window, and never again.
    static void SetUpTestSuite()
    {
        // A later suite, such as MprisMessagesTest, finds the bus already made and keeps its
        // address.
        if (bus) return;
        bus = std::make_unique<SessionBus>();
        // An empty address means the bus did not start; Error says why.
        ASSERT_FALSE(bus->Address().empty()) << bus->Error();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().c_str(), 1);
    }

    TempFolder folder;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedDialogs dialogs;
    DialogMessageSink messages{dialogs};
    // The engine takes the synthesizer and the message sink, which are declared above it and so
    // are built first.
    PlaybackEngine engine{synth, messages};
    // Made in SetUp rather than at construction, because WindowDialogs is virtual and only a call
    // after construction reaches a subclass's override.
    std::unique_ptr<CTamselDlg> window;

    // The dialogs the window shows its messages with.
    virtual UserDialogs& WindowDialogs() { return dialogs; }

    void SetUp() override
    {
        // The connection uses the address set in SetUpTestSuite; without it nothing below can be
        // tested.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        window = std::make_unique<CTamselDlg>(engine, WindowDialogs(), folder.Path());
        window->show();
        // A minute of middle C.
        WriteBytes(folder / "minute.mid", SmfFile("Minute", "", 60 * kTicksPerSecond));
        // Each test starts with this 60 s song open and stopped.
        window->Commands().OpenFile(folder / "minute.mid");
    }
    // Destroys the window at the end of each test, while the engine and dialogs it was given still
    // exist.
    void TearDown() override { window.reset(); }

    // -1 s stands for the engine holding no position, which the step tables use after Stop.
    [[nodiscard]] nanoseconds Place() const
    {
        const auto position = engine.Position();
        return position ? position->time : -1s;
    }
    // The current song's track id, from the metadata.
    [[nodiscard]] std::string TrackId() const
    {
        // Reads the track id out of gdbus's printed text: from "'mpris:trackid': <objectpath
        // '/a/b'>" it takes "/a/b", up to the next quote; empty when the marker is absent.
        const std::string metadata = Get("Metadata");
        const std::string marker = "'mpris:trackid': <objectpath '";
        const auto start = metadata.find(marker);
        if (start == std::string::npos) return {};
        const auto from = start + marker.size();
        return metadata.substr(from, metadata.find('\'', from) - from);
    }
};

// The shared bus stays alive until the program exits.
std::unique_ptr<SessionBus> MprisTest::bus;

TEST_F(MprisTest, TheWindowIsOnTheBusWithTheSongsMetadata)
{
    // GetAll on the root interface returns its properties as one printed dictionary.
    const std::string root = Call("org.freedesktop.DBus.Properties.GetAll", {"org.mpris.MediaPlayer2"});
    EXPECT_NE(root.find("'Identity': <'Tamsel'>"), std::string::npos) << root;
    EXPECT_NE(root.find("'DesktopEntry': <'tamsel'>"), std::string::npos) << root;
    const std::string metadata = Get("Metadata");
    EXPECT_NE(metadata.find("'xesam:title': <'Minute'>"), std::string::npos) << metadata;
    // The length is in microseconds: 60 s is 60000000.
    EXPECT_NE(metadata.find("'mpris:length': <int64 60000000>"), std::string::npos) << metadata;
    // The expected URL is built the same way from the local path, so escaping in the path matches.
    const std::string url = QUrl::fromLocalFile(QString::fromStdString((folder / "minute.mid").string())).toString().toStdString();
    EXPECT_NE(metadata.find("'xesam:url': <'" + url + "'>"), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("'xesam:trackNumber': <1>"), std::string::npos) << metadata;
    // A name that is not UTF-8 keeps its bytes in the URL.
    WriteBytes(folder / "s\xE9\xFFng.mid", SmfFile("Latin", "", 10 * kTicksPerSecond));
    // The bytes \xE9 and \xFF are not valid UTF-8; the URL is expected to carry them
    // percent-encoded, as %E9%FF.
    window->Commands().OpenFile(folder / "s\xE9\xFFng.mid");
    EXPECT_NE(Get("Metadata").find("/s%E9%FFng.mid'>"), std::string::npos) << Get("Metadata");
    // Opening a song leaves the player stopped.
    window->Commands().OpenFile(folder / "minute.mid");
    EXPECT_EQ(Get("PlaybackStatus"), "(<'Stopped'>,)\n");

    // Another song gets a track id of its own.
    const std::string first = TrackId();
    // A second, different song, to compare its track id with the first.
    WriteBytes(folder / "other.mid", SmfFile("Other", "", 10 * kTicksPerSecond));
    window->Commands().OpenFile(folder / "other.mid");
    EXPECT_NE(TrackId(), first);
    EXPECT_NE(Get("Metadata").find("'xesam:title': <'Other'>"), std::string::npos);
}

TEST_F(MprisTest, PlayPausePlayPauseAndStopDriveTheWindow)
{
    struct Step {
        const char* method;
        const char* status;
        // Place expected after each step; 0 s after Play or Pause because the step runs before any
        // time passes.
        nanoseconds place;  // -1 s: no song held
    };
    const Step steps[] = {
        {"PlayPause", "Playing", 0s}, {"PlayPause", "Paused", 0s},  {"PlayPause", "Playing", 0s},
        {"Pause", "Paused", 0s},      {"Pause", "Paused", 0s},      {"Play", "Playing", 0s},
        {"Play", "Playing", 0s},      {"Stop", "Stopped", -1s},     {"Play", "Playing", 0s},
    };
    for (const Step& step : steps) {
        // Each method returns nothing, which gdbus prints as "()\n".
        EXPECT_EQ(PlayerCall(step.method), "()\n") << step.method;
        EXPECT_EQ(Get("PlaybackStatus"), std::string("(<'") + step.status + "'>,)\n") << step.method;
        EXPECT_EQ(Place(), step.place) << step.method;
    }
    // The bus controls go through the same path as the window's own items.
    EXPECT_EQ(ControlItem(*window, "一時停止/再開(&A)")->isEnabled(), true) << "the window follows";
}

TEST_F(MprisTest, SeekSetPositionPreviousAndNextMoveThePosition)
{
    PlayerCall("Play");
    const std::string track = TrackId();
    struct Step {
        const char* method;
        QStringList arguments;
        nanoseconds place;
    };
    // Seek is relative, e.g. 5 s then -2.5 s gives 2.5 s, and is clamped to the song's 0 to 60 s
    // even at the int64 extremes. SetPosition is absolute and applies only for the current track
    // id and a place within the song, else the place stays at 20 s. Previous goes to the start and
    // Next to the end.
    const Step steps[] = {
        {"Seek", {"5000000"}, 5s},
        {"Seek", {"--", "-2500000"}, 2500ms},
        // Past the end by any offset ends there; the largest wrapped round and started the song again.
        {"Seek", {"10000000000000000"}, 60s},
        {"Seek", {"--", "-10000000"}, 50s},
        {"Seek", {"9223372036854775807"}, 60s},
        {"Seek", {"--", "-9223372036854775808"}, 0s},
        {"Seek", {"5000000"}, 5s},
        {"Seek", {"--", "-10000000"}, 0s},  // not before the start
        {"SetPosition", {QString::fromStdString("objectpath '" + track + "'"), "20000000"}, 20s},
        {"SetPosition", {"objectpath '/org/mpris/MediaPlayer2/tamsel/stale'", "30000000"}, 20s},  // another song's
        {"SetPosition", {QString::fromStdString("objectpath '" + track + "'"), "61000000"}, 20s},  // past the end
        {"SetPosition", {QString::fromStdString("objectpath '" + track + "'"), "9223372036854775807"}, 20s},
        {"SetPosition", {"--", QString::fromStdString("objectpath '" + track + "'"), "-9223372036854775808"}, 20s},
        {"Previous", {}, 0s},
        {"Next", {}, 60s},  // the one song's end
    };
    // Arguments starting with "-" follow "--" so gdbus does not read them as options.
    for (const Step& step : steps) {
        EXPECT_EQ(PlayerCall(step.method, step.arguments), "()\n") << step.method;
        EXPECT_EQ(Place(), step.place) << step.method << " " << step.arguments.join(' ').toStdString();
    }
    // A seek made in the window shows on the bus in microseconds: 12 s is 12000000.
    window->Transport().SeekTo(12s);
    EXPECT_EQ(Get("Position"), "(<int64 12000000>,)\n");
}

TEST_F(MprisTest, RateVolumeLoopAndShuffleSetTheWindowsSettings)
{
    struct Step {
        const char* property;
        const char* value;
        const char* readBack;
        double speed;
        int volume;
        bool repeat;
    };
    // Each row sets one property and gives what is read back and the engine's speed, volume in
    // percent and repeat afterwards: a rate of 9.0 is clamped to 4.0, a volume of 0.4 becomes 40
    // percent and reads back as the nearest double printed in full, -1.0 becomes 0, Track and
    // Playlist both set repeat, an unknown loop status keeps the last one.
    const Step steps[] = {
        {"Rate", "<1.5>", "<1.5>", 1.5, 100, false},
        {"Rate", "<9.0>", "<4.0>", 4.0, 100, false},
        {"Volume", "<0.4>", "<0.40000000000000002>", 4.0, 40, false},
        {"Volume", "<-1.0>", "<0.0>", 4.0, 0, false},
        {"LoopStatus", "<'Track'>", "<'Track'>", 4.0, 0, true},
        {"LoopStatus", "<'Playlist'>", "<'Playlist'>", 4.0, 0, true},
        {"LoopStatus", "<'Sometimes'>", "<'Playlist'>", 4.0, 0, true},  // not a loop status: ignored
        {"LoopStatus", "<'None'>", "<'None'>", 4.0, 0, false},
        {"Shuffle", "<true>", "<true>", 4.0, 0, false},
    };
    for (const Step& step : steps) {
        Set(step.property, step.value);
        EXPECT_EQ(Get(step.property), std::string("(") + step.readBack + ",)\n") << step.property << step.value;
        // Values carry over from row to row, so later rows still expect the 4.0 rate and 0 volume
        // set earlier.
        EXPECT_EQ(engine.Transport().speed, step.speed) << step.property << step.value;
        EXPECT_EQ(engine.Transport().volumePercent, step.volume) << step.property << step.value;
        EXPECT_EQ(engine.Transport().repeat, step.repeat) << step.property << step.value;
        // One song repeating is the repeat item; the whole list, the item beside it.
        const std::string_view status = step.readBack;
        EXPECT_EQ(ControlItem(*window, "リピート(&R)")->isChecked(), status == "<'Track'>") << step.property << step.value;
        EXPECT_EQ(ControlItem(*window, "全曲リピート(&L)")->isChecked(), status == "<'Playlist'>")
            << step.property << step.value;
    }
    // Shuffle shows both in the window's item and in the song list.
    EXPECT_TRUE(ControlItem(*window, "シャッフル(&U)")->isChecked());
    EXPECT_TRUE(window->Commands().List().Shuffle());
    // A rate of 0 pauses.
    PlayerCall("Play");
    Set("Rate", "<0.0>");
    EXPECT_TRUE(engine.IsPaused());
    // A rate of 0 pauses instead of becoming the speed, so the 4.0 set above stays.
    EXPECT_EQ(engine.Transport().speed, 4.0);
}

// A value of another type is refused as the D-Bus rules have it, not
// converted ("0.5" to a volume, 1 to true) nor failed as an internal error.
TEST_F(MprisTest, APropertySetWithAValueOfTheWrongTypeIsRefused)
{
    struct Case {
        const char* property;
        const char* value;
        const char* error;
    };
    // Wrong types get InvalidArgs; a write to Position gets PropertyReadOnly; a name the player
    // lacks gets UnknownProperty.
    const Case cases[] = {
        {"Volume", "<'0.5'>", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Volume", "<'loud'>", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Volume", "<int32 0>", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Rate", "<'2'>", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Rate", "<<1.5>>", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Shuffle", "<1>", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Shuffle", "<'true'>", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"LoopStatus", "<true>", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"LoopStatus", "<['Track']>", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Position", "<int64 5>", "org.freedesktop.DBus.Error.PropertyReadOnly"},
        {"Loudness", "<0.5>", "org.freedesktop.DBus.Error.UnknownProperty"},
    };
    for (const Case& c : cases) {
        const std::string answer = Set(c.property, c.value);
        // The error name reaches the output because gdbus's channels are merged.
        EXPECT_NE(answer.find(c.error), std::string::npos) << c.property << " " << c.value << ": " << answer;
    }
    // No refused value changed anything: the defaults of 100 percent, 1.0, no shuffle and no loop
    // remain.
    EXPECT_EQ(engine.Transport().volumePercent, 100);
    EXPECT_EQ(engine.Transport().speed, 1.0);
    EXPECT_FALSE(window->Commands().List().Shuffle());
    EXPECT_EQ(Get("LoopStatus"), "(<'None'>,)\n");
    // 0.5 as a double sets 50 percent.
    EXPECT_EQ(Set("Volume", "<0.5>"), "()\n") << "the right type still sets";
    EXPECT_EQ(engine.Transport().volumePercent, 50);
}

TEST_F(MprisTest, APauseInTheWindowIsAnnouncedAndASeekToo)
{
    // Playing first, so the window's pause item has something to pause.
    PlayerCall("Play");
    // A listener on a connection of its own, as another program would be;
    // its match rules are in place once connect returns.
    QDBusConnection observer = QDBusConnection::connectToBus(QString::fromStdString(bus->Address()), "observer");
    // Must outlive the connections below, which deliver into its Take slot.
    SignalLog log;
    ASSERT_TRUE(observer.connect(kService, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", &log,
                                 SLOT(Take(QDBusMessage))));
    ASSERT_TRUE(observer.connect(kService, kPath, kPlayer, "Seeked", &log, SLOT(Take(QDBusMessage))));

    // A pause made in the window, not over the bus, must still be announced as a PropertiesChanged
    // with Paused.
    ControlItem(*window, "一時停止/再開(&A)")->trigger();
    EXPECT_TRUE(RunEventsUntil([&] { return log.Changed("PlaybackStatus") == QVariant("Paused"); }));
    window->Transport().SeekTo(7s);
    EXPECT_TRUE(RunEventsUntil([&] { return log.Seeked(7'000'000); }));
    // A seek the transport did not make, as the song view's ruler makes.
    engine.Seek(40s);
    // A seek straight on the engine must also be announced, as 40000000 µs.
    EXPECT_TRUE(RunEventsUntil([&] { return log.Seeked(40'000'000); }));
    // Drops the named connection so the name can be used again in a later test.
    QDBusConnection::disconnectFromBus("observer");
}

TEST_F(MprisTest, OpenUriOpensAndPlaysALocalFile)
{
    WriteBytes(folder / "夜想曲.mid", SmfFile("Nocturne", "", 30 * kTicksPerSecond));
    // FullyEncoded percent-encodes the non-ASCII file name in the URI.
    const QString uri = QUrl::fromLocalFile(QString::fromStdString((folder / "夜想曲.mid").string())).toString(QUrl::FullyEncoded);
    EXPECT_EQ(PlayerCall("OpenUri", {uri}), "()\n");
    // Opening is awaited with events running, since playing starts only after the call returns.
    EXPECT_TRUE(RunEventsUntil([&] { return engine.IsPlaying(); }));
    EXPECT_EQ(window->Commands().SongPath(), folder / "夜想曲.mid");
    EXPECT_NE(Get("Metadata").find("'xesam:title': <'Nocturne'>"), std::string::npos);
    // Not a local file: nothing happens.
    EXPECT_EQ(PlayerCall("OpenUri", {"http://example.invalid/song.mid"}), "()\n");
    // A remote URI leaves the open song as it was.
    EXPECT_EQ(window->Commands().SongPath(), folder / "夜想曲.mid");
}

// The window with its real message boxes.
class MprisMessagesTest : public MprisTest {
protected:
    // Dialogs that show real message boxes, returned by the override below.
    QtUserDialogs real;

    // Called from MprisTest::SetUp, so the window is built with the real boxes.
    UserDialogs& WindowDialogs() override { return real; }
    void SetUp() override
    {
        MprisTest::SetUp();
        // The window exists only after the base SetUp, so the boxes get their parent here.
        real.SetParent(window.get());
    }
    [[nodiscard]] static std::vector<QMessageBox*> VisibleBoxes()
    {
        // Only top-level message boxes that are visible at the moment count.
        std::vector<QMessageBox*> boxes;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) boxes.push_back(box);
        return boxes;
    }
};

// Calls that come faster than anyone closes a box: the caller is not kept
// waiting on a box, and one box says what happened last, to which file.
TEST_F(MprisMessagesTest, CallsThatFailShowOneBoxThatNamesTheFileAndDoesNotWait)
{
    // Counts message boxes that were shown modally and waited for OK; the timer answers them.
    int modal = 0;  // boxes that waited for OK, answered here
    QTimer answer;
    // Every 5 ms, any modal message box is counted and closed with OK, so a box that blocked would
    // fail the test instead of hanging it.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++modal;
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(5);
    for (int i = 1; i <= 5; ++i) {
        const QString missing = QString::fromStdString((folder / ("missing" + std::to_string(i) + ".mid")).string());
        // Each URI names a different missing file, so the one box left must name the latest.
        EXPECT_EQ(PlayerCall("OpenUri", {QUrl::fromLocalFile(missing).toString(QUrl::FullyEncoded)}), "()\n");
        // Waits until exactly one box is visible and names this file, or until a modal box was
        // caught.
        ASSERT_TRUE(RunEventsUntil([&] {
            const auto boxes = VisibleBoxes();
            return modal > 0 || (boxes.size() == 1 && boxes[0]->text().contains(missing));
        })) << i;
        ASSERT_EQ(modal, 0) << "a box waited for OK";
    }
    const auto boxes = VisibleBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The box starts with the window's failure text for opening a file.
    EXPECT_TRUE(boxes[0]->text().startsWith(QString::fromUtf8("ファイルのオープンに失敗しました。")));
    EXPECT_EQ(Get("PlaybackStatus"), "(<'Stopped'>,)\n") << "the window still answers";
    boxes[0]->close();
    // What the user does in the window still waits for OK.
    ModalAnswer<QMessageBox> ok([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    // The timer stops so that ModalAnswer, not the timer, answers the next box.
    answer.stop();
    // Opening from the window's own commands shows the box modally, unlike the bus calls above.
    window->Commands().OpenFile(folder / "missing.mid");
    EXPECT_TRUE(ok.Answered());
}

TEST_F(MprisTest, QuitClosesTheWindowWhichLeavesTheBus)
{
    PlayerCall("Play");
    // The root interface's Quit, called while playing.
    EXPECT_EQ(Call("org.mpris.MediaPlayer2.Quit"), "()\n");
    EXPECT_TRUE(RunEventsUntil([&] { return !window->isVisible(); }));
    // Quitting goes through the window's normal close, so the engine ends Closed.
    EXPECT_EQ(engine.State(), PlaybackState::Closed) << "closed the ordinary way, with the teardown";
    // With the window gone, its bus name is gone too, so gdbus gets ServiceUnknown.
    EXPECT_NE(Get("PlaybackStatus").find("ServiceUnknown"), std::string::npos);
}

// Run in a process of its own with the bus's address pointing nowhere.
int PlayWithoutABus(const std::filesystem::path& song)
{
    // The same parts as the fixture, built here because this runs in a separate process with no
    // fixture.
    TempFolder folder;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedDialogs dialogs;
    DialogMessageSink messages{dialogs};
    PlaybackEngine engine{synth, messages};
    CTamselDlg window(engine, dialogs, folder.Path());
    window.show();
    window.Commands().OpenFile(song);
    // Starts playing through the transport, as the window's play control would.
    window.Transport().OnPlayPause();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Exits 0 only when playing after 500 ms and no warning or error was shown.
    return engine.IsPlaying() && dialogs.warnings.empty() && dialogs.errors.empty() ? 0 : 1;
}

TEST(MprisWithoutABus, TheWindowOpensAndPlaysAndSaysNothing)
{
    TempFolder folder;
    WriteBytes(folder / "minute.mid", SmfFile("Minute", "", 60 * kTicksPerSecond));
    // XDG_RUNTIME_DIR points at this folder, made readable only by its owner.
    std::filesystem::create_directory(folder / "run");
    ::chmod((folder / "run").c_str(), 0700);
    // Runs this very test program again, through the link to its own executable.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string song = (folder / "minute.mid").string();
    const std::string output = (folder / "output.txt").string();
    // The bus address names a socket path that does not exist, and all output goes to one file so
    // it can be checked to be empty.
    const std::string command = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (folder / "no-bus").string() +
                                " XDG_RUNTIME_DIR=" + (folder / "run").string() + " '" + self +
                                "' --play-without-a-bus '" + song + "' > '" + output + "' 2>&1";
    // The child takes the path main sends to PlayWithoutABus.
    const int status = std::system(command.c_str());
    // A child killed by a signal would not count as exited.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the window did not play";
    // Nothing may be printed to standard output or standard error when there is no bus.
    EXPECT_EQ(ReadBytes(folder / "output.txt"), "");
}

}  // namespace
}  // namespace tamsel::app::test

int main(int argc, char** argv)
{
    // Set before QApplication is made, so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tamsel::app::test::QuietOffscreenMessages();
    // Made before the child-mode check, since PlayWithoutABus builds widgets too.
    QApplication application(argc, argv);
    // Child mode needs exactly the flag and one song path; any other arguments run the tests.
    if (argc == 3 && std::string(argv[1]) == "--play-without-a-bus")
        return tamsel::app::test::PlayWithoutABus(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "mpris_test.moc"
