// Pictures of the real windows under an X server, for a person to look at:
// the main window with a song loaded and with one playing, its transport
// row's buttons, its control menu,
// the sound-source, speed and About dialogs, the save chooser and the export's
// progress box, the playlist window and an A-B section in the song view,
// saved as PNGs in the build folder.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTranslator>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/about_dlg.h"
#include "app/audio_options_dlg.h"
#include "app/logic/audio_commands.h"
#include "app/logic/ui_texts.h"
#include "app/number_dlg.h"
#include "app/port_set_dlg.h"
#include "app/qt_translation.h"
#include "app/qt_user_dialogs.h"
#include "app/piano_roll.h"
#include "app/playlist_window.h"
#include "app/roll_painter.h"
#include "app/song_view_window.h"
#include "app/tamsel_dlg.h"
#include "command_fixture.h"
#include "modal_answer.h"
#include "song_files.h"
#include "song_view_songs.h"
#include "xvfb_server.h"

namespace tamsel::app::test {
namespace {

const std::filesystem::path kFolder = TAMSEL_SCREENSHOT_DIR;

void WaitUntilDrawn(QWidget& widget)
{
    widget.show();
    widget.raise();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000 && !(widget.windowHandle() && widget.windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int round = 0; round < 10; ++round) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs the events until `done`, or for a few seconds when it never is.
template <typename Done>
void RunEventsUntil(Done&& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Saves what `widget` shows and checks that it is a picture with something
// drawn in it: more than one colour.
void Save(QWidget& widget, const char* name)
{
    WaitUntilDrawn(widget);
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_EQ(image.size(), widget.size() * widget.devicePixelRatio()) << name;
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; ++y)
        for (int x = 0; x < image.width() && !varied; ++x) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << name << " is blank";
    std::filesystem::create_directories(kFolder);
    const auto path = kFolder / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << path;
}

TEST(Screenshots, MainWindowPortDialogAndAboutBox)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TempFolder folder;
    RecordingSynthesizer synth;
    synth.ports = {{u"内蔵ソフトウェア音源 (FluidSynth)", "builtin"},
                   {u"Midi Through:Midi Through Port-0 14:0", "through"},
                   {u"USB MIDI Interface:MIDI 1 20:0", "usb"}};
    ScriptedDialogs dialogs;
    DialogMessageSink messages(dialogs);
    PlaybackEngine engine(synth, messages);
    CTamselDlg window(engine, dialogs, folder.Path());

    const auto song = folder / "夜想曲.pmr";
    WriteBytes(song, PellomarFile(u"TimeBase=480\r\nTitle=夜想曲 第2番 変ホ長調\r\nBuilder=山田 太郎 (Pellomar 1.2)\r\n"
                                  u"Comment=ピアノ独奏曲をPellomarで打ち込みました。\\r\\n"
                                  u"テンポ=72、右手は1～6行、左手は7～12行です。\\r\\n\\r\\n"
                                  u"Chopin: Nocturne Op.9 No.2 in E-flat major\r\n"));
    dialogs.openAnswers.push_back(song);
    window.Commands().OnOpen();
    ASSERT_TRUE(dialogs.warnings.empty());
    Save(window, "main-window.png");

    // The transport row while a song plays, 1:23 into its 4:56.
    const auto playing = folder / "夜想曲.mid";
    WriteBytes(playing, SmfFile(Utf16ToAnsi(u"夜想曲 第2番 変ホ長調"), Utf16ToAnsi(u"山田 太郎"), 296 * 192));
    window.Commands().OpenFile(playing);
    for (QAction* menu : window.MenuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (item->text() == QString::fromUtf8("再生(&P)")) item->trigger();
    ASSERT_TRUE(engine.IsPlaying());
    window.Transport().SeekTo(std::chrono::seconds(83));
    // Until the row's timer shows the new place.
    auto* time = window.findChild<QLabel*>("timeLabel");
    RunEventsUntil([&] { return time->text() == QString::fromUtf8("1:23 / 4:56"); });
    Save(window, "main-window-playing.png");
    EXPECT_EQ(window.findChild<QLabel*>("timeLabel")->text().toStdString(), "1:23 / 4:56");
    // The row's buttons up close: pause while the song plays, play once it is paused.
    auto* row = window.findChild<QWidget*>("transportRow");
    Save(*row, "transport-row-playing.png");
    window.Transport().OnPause();
    auto* playPause = window.findChild<QToolButton*>("playPauseButton");
    RunEventsUntil([&] { return playPause->toolTip() == QString::fromUtf8("再生"); });
    Save(*row, "transport-row-paused.png");
    EXPECT_EQ(window.findChild<QToolButton*>("playPauseButton")->toolTip(), QString::fromUtf8("再生"));
    window.Transport().OnPlay();
    QMenu* control = window.MenuBar()->actions()[1]->menu();
    control->popup(window.mapToGlobal(QPoint(40, 20)));
    Save(*control, "control-menu.png");
    control->hide();

    QStringList ports;
    for (const auto& port : engine.PortDescriptions())
        ports << QString::fromUtf16(port.data(), static_cast<qsizetype>(port.size()));
    CPortSetDlg portDialog(ports, engine.PortIndex(), &window);
    Save(portDialog, "port-dialog.png");
    portDialog.reject();

    CAboutDlg about(&window);
    Save(about, "about-box.png");
    about.reject();

    QtUserDialogs real(&window);
    ModalAnswer<CNumberDlg> speed([](CNumberDlg& dialog) {
        Save(dialog, "speed-dialog.png");
        dialog.reject();
    });
    real.ChooseNumber({"速度", "速度(&S):", 0.25, 4.0, 0.05, 2, " 倍", 1.25});
    EXPECT_TRUE(speed.Answered());

    ModalAnswer<CAudioOptionsDlg> audioOptions([](CAudioOptionsDlg& dialog) {
        Save(dialog, "audio-options-dialog.png");
        dialog.reject();
    });
    TransportSettings heard{.speed = 1.25, .transpose = -2, .volumePercent = 80};
    heard.muted.set(0).set(9);
    real.ChooseAudioFileOptions({.sampleRate = 48000, .bits = 24}, true, HeardSettingsText(heard), true);
    EXPECT_TRUE(audioOptions.Answered());

    ModalAnswer<QFileDialog> chooser([](QFileDialog& dialog) {
        Save(dialog, "save-chooser.png");
        dialog.reject();
    });
    real.ChooseFileToSave({{"Standard MIDI Files (*.mid)", "All Files (*)"}, "mid", "NoTitle", true});
    EXPECT_TRUE(chooser.Answered());

    // Pictured once the box has taken up the reported progress.
    ModalAnswer<QProgressDialog> progress([](QProgressDialog& box) {
        QTimer::singleShot(300, &box, [&box] {
            Save(box, "export-progress.png");
            if (auto* cancel = box.findChild<QPushButton*>()) cancel->click();
        });
    });
    const bool finished = real.RunWithProgress(kExportingText, [](std::stop_token stop, const std::function<void(double)>& report) {
        report(0.42);
        // Works on until Cancel asks it to stop.
        std::mutex mutex;
        std::condition_variable_any cancelled;
        std::unique_lock lock(mutex);
        cancelled.wait(lock, stop, [] { return false; });
    });
    EXPECT_TRUE(progress.Answered());
    EXPECT_FALSE(finished);
    window.Commands().TearDown();
}

// The song view of four songs, each paused part-way so that the playhead,
// the sounding notes, the keys down and the sung lyric show (the last one's
// lyric is a single line of 10 MB, wrapped in its panel); and the channel
// list with the channels that play nothing greyed.
TEST(Screenshots, SongViewOfAPellomarSongAnSmfAndAKaraokeFile)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TempFolder folder;
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedDialogs dialogs;
    DialogMessageSink messages(dialogs);
    PlaybackEngine engine(synth, messages);
    CTamselDlg window(engine, dialogs, folder.Path());
    window.show();

    struct Shot {
        const char* file;
        std::function<void(const std::filesystem::path&)> write;
        std::chrono::milliseconds at;
        const char* picture;
    } shots[] = {
        {"夜想曲.pmr", [](const auto& path) { WriteBytes(path, PellomarSong()); }, std::chrono::milliseconds(2300),
         "song-view-pellomar.png"},
        {"multi.mid", WriteMultiChannelSmf, std::chrono::milliseconds(5200), "song-view-smf.png"},
        {"twinkle.kar", WriteKaraokeSmf, std::chrono::milliseconds(3900), "song-view-karaoke.png"},
        {"huge-lyric.mid", [](const auto& path) { SaveStandardMidiFile(HugeLyricSong(), path); },
         std::chrono::milliseconds(700), "song-view-huge-lyric.png"},
    };
    for (const Shot& shot : shots) {
        const auto path = folder / shot.file;
        shot.write(path);
        window.Commands().OpenFile(path);
        window.OnSongView();
        SongViewWindow& view = *window.ViewWindow();
        view.resize(1000, 560);
        window.Commands().OnPlay();
        engine.Seek(shot.at);
        engine.Pause();
        Save(view, shot.picture);
        // A Pellomar song lists its lines' channels, the silent ones greyed.
        if (path.extension() == ".pmr") Save(view.ChannelList(), "song-view-channels.png");
        window.Commands().OnStop();
    }
    window.Commands().TearDown();
}

// The playlist window part way through a list, one song missing and greyed;
// and the song view with bars chosen by a Shift-drag on its ruler, looping.
TEST(Screenshots, PlaylistWindowAndAnABSection)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TempFolder folder;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedDialogs dialogs;
    DialogMessageSink messages(dialogs);
    PlaybackEngine engine(synth, messages);
    CTamselDlg window(engine, dialogs, folder.Path());
    window.show();

    const struct {
        const char* file;
        const char16_t* title;
        std::uint32_t seconds;
    } songs[] = {
        {"01.mid", u"夜想曲 第2番 変ホ長調", 296}, {"02.mid", u"きらきら星変奏曲", 752},
        {"03.mid", u"", 95},                        {"04.mid", u"G線上のアリア", 301},
        {"06.mid", u"ジムノペディ第1番", 184},
    };
    std::vector<std::filesystem::path> files;
    for (const auto& song : songs) {
        WriteBytes(folder / song.file, SmfFile(Utf16ToAnsi(song.title), "", song.seconds * 192));
        files.push_back(folder / song.file);
    }
    files.insert(files.begin() + 4, folder / "05 (moved away).mid");
    window.Commands().OpenFiles(files);
    window.Transport().OnNext();
    window.OnPlaylist();
    PlaylistWindow& list = *window.ListWindow();
    RunEventsUntil([&] { return !list.Reading(); });
    ASSERT_FALSE(list.Reading());
    Save(list, "playlist-window.png");

    const auto path = folder / "multi.mid";
    WriteMultiChannelSmf(path);
    window.Commands().OpenFile(path);
    window.OnSongView();
    SongViewWindow& view = *window.ViewWindow();
    view.resize(1000, 560);
    WaitUntilDrawn(view);
    PianoRoll& roll = view.Roll();
    const auto xAt = [&](double beat) {
        const double tick = beat * window.Commands().Timeline().TicksPerQuarter();
        return kKeyboardWidth + static_cast<int>(roll.Scene().view.XAt(tick)) + 1;
    };
    QWidget* ruler = roll.viewport();
    for (const auto& [type, beat] : {std::pair{QEvent::MouseButtonPress, 5.0}, std::pair{QEvent::MouseMove, 10.0},
                                     std::pair{QEvent::MouseButtonRelease, 10.0}}) {
        const QPointF at(xAt(beat), 5);
        QMouseEvent event(type, at, ruler->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(ruler, &event);
    }
    ASSERT_TRUE(roll.Section().has_value());
    window.Commands().OnPlay();
    window.Commands().SetSectionLoop(true);
    window.RefreshTransport();
    engine.Seek(window.Commands().Timeline().TimeAt(roll.Section()->from) + std::chrono::milliseconds(700));
    engine.Pause();
    view.Refresh();  // the playhead now, not at the view's next timer tick
    Save(view, "song-view-ab-section.png");
    QMenu* control = window.MenuBar()->actions()[1]->menu();
    control->popup(window.mapToGlobal(QPoint(40, 20)));
    Save(*control, "control-menu-loops.png");
    control->hide();
    window.Commands().TearDown();
}

}  // namespace
}  // namespace tamsel::app::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    tamsel::app::test::XvfbServer server;
    if (server.Display().empty()) {
        std::fprintf(stderr, "%s\n", server.Error().c_str());
        return 1;
    }
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication application(argc, argv);
        QTranslator translation;
        if (tamsel::app::LoadQtTranslation(translation)) QApplication::installTranslator(&translation);
        result = RUN_ALL_TESTS();
    }
    return result;
}
