// The transport row and items of the real window on the offscreen platform:
// first over a recording synthesizer, whose song stands where it was last
// put, then over the built-in synthesizer playing in real time.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/number_dlg.h"
#include "app/piano_roll.h"
#include "app/playlist_tree.h"
#include "app/playlist_window.h"
#include "app/song_view_window.h"
#include "app/qt_user_dialogs.h"
#include "app/tamsel_dlg.h"
#include "command_fixture.h"
#include "modal_answer.h"
#include "playback/system_synthesizer.h"
#include "song_files.h"
#include "support/offline_audio.h"

namespace tamsel::app::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// 192 ticks a second in the songs of SmfFile.
constexpr std::uint32_t kTicksPerSecond = 192;

// Converts UTF-8 literals to QString, so the Japanese texts compare as text.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Finds an item by its exact menu and item texts, & mnemonic marks included. On a miss it records
// a gtest failure without stopping the test and returns nullptr.
QAction* MenuItem(const CTamselDlg& window, const char* menuText, const char* itemText)
{
    for (QAction* menu : window.MenuBar()->actions()) {
        if (menu->text() != QString::fromUtf8(menuText)) continue;
        for (QAction* item : menu->menu()->actions())
            if (item->text() == QString::fromUtf8(itemText)) return item;
    }
    ADD_FAILURE() << "no item " << itemText;
    return nullptr;
}

QAction* ControlItem(const CTamselDlg& window, const char* itemText)
{
    // Every transport item sits in the 操作(&O) menu.
    return MenuItem(window, "操作(&O)", itemText);
}

// Runs the window's events for `duration`, as the user's session would.
void RunEventsFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The row's widgets are found by object name, so renaming one in the window changes what these
// lookups find.
QSlider* Slider(const CTamselDlg& window) { return window.findChild<QSlider*>("positionSlider"); }
std::string TimeText(const CTamselDlg& window) { return window.findChild<QLabel*>("timeLabel")->text().toStdString(); }
QToolButton* Button(const CTamselDlg& window, const char* name)
{
    auto* button = window.findChild<QToolButton*>(name);
    EXPECT_NE(button, nullptr) << name;
    return button;
}
std::string BarBeatText(const CTamselDlg& window)
{
    return window.findChild<QLabel*>("barBeatLabel")->text().toStdString();
}

// Puts the real window over an engine over a recording synthesizer. Each test starts with a
// one-minute song opened through the File menu but not yet played.
class TransportWindowTest : public ::testing::Test {
protected:
    TempFolder folder;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedDialogs dialogs;
    DialogMessageSink messages{dialogs};
    PlaybackEngine engine{synth, messages};
    std::unique_ptr<CTamselDlg> window;

    void SetUp() override
    {
        window = std::make_unique<CTamselDlg>(engine, dialogs, folder.Path());
        window->show();
        // Shortcuts and key clicks act on the active window, so the new window is made active
        // before any keys are sent.
        QApplication::setActiveWindow(window.get());
        // A minute of middle C.
        WriteBytes(folder / "minute.mid", SmfFile("Minute", "", 60 * kTicksPerSecond));
        // The scripted Open dialog answers the next Open with this path.
        dialogs.openAnswers.push_back(folder / "minute.mid");
        MenuItem(*window, "ファイル(&F)", "開く(&O)")->trigger();
    }

    // The window is destroyed here, before the fixture's other members that it refers to.
    void TearDown() override { window.reset(); }

    void Play() const { ControlItem(*window, "再生(&P)")->trigger(); }
    [[nodiscard]] nanoseconds Place() const
    {
        const auto position = engine.Position();
        return position ? position->time : -1s;
    }
};

TEST_F(TransportWindowTest, TheRowSitsUnderTheFieldsWithRoomForItsTexts)
{
    const auto* comment = window->findChild<QPlainTextEdit*>("commentField");
    const auto* row = window->findChild<QWidget*>("transportRow");
    const QRect rowRect(row->mapTo(window.get(), QPoint(0, 0)), row->size());
    // Both rectangles are mapped into window coordinates, so the row's top must lie below the
    // comment field's bottom.
    EXPECT_GT(rowRect.top(), comment->mapTo(window.get(), QPoint(0, comment->height())).y());
    EXPECT_TRUE(window->rect().contains(rowRect));
    // A window of fixed size has equal minimum and maximum sizes.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "still fixed in size";
    auto* time = window->findChild<QLabel*>("timeLabel");
    auto* barBeat = window->findChild<QLabel*>("barBeatLabel");
    const QFontMetrics metrics(time->font());
    // The longest texts of a song under an hour and of a long one.
    EXPECT_LE(metrics.horizontalAdvance("59:59 / 59:59"), time->contentsRect().width());
    EXPECT_LE(metrics.horizontalAdvance("999:9"), barBeat->contentsRect().width());
    // The slider, time label and bar:beat label sit left to right without overlapping.
    EXPECT_LE(Slider(*window)->geometry().right(), time->geometry().left());
    EXPECT_LE(time->geometry().right(), barBeat->geometry().left());
}

TEST_F(TransportWindowTest, ItemsAndSliderAreGreyedUntilASongPlaysAndAgainAfterStop)
{
    // The moving items act only on a held song and so follow its state. The settings items and the
    // play/pause button stay enabled throughout.
    const std::vector<const char*> moving = {"一時停止/再開(&A)", "先頭へ(&H)", "5秒戻る(&B)", "5秒進む(&F)",
                                             "前の曲(&E)", "次の曲(&N)"};
    const std::vector<const char*> settings = {"速度...(&T)", "移調...(&K)", "音量...(&V)", "リピート(&R)"};
    const auto expectEnabled = [&](bool enabled, const char* when) {
        for (const char* item : moving) EXPECT_EQ(ControlItem(*window, item)->isEnabled(), enabled) << item << when;
        EXPECT_EQ(Slider(*window)->isEnabled(), enabled) << when;
        for (const char* button : {"previousButton", "stopButton", "nextButton"})
            EXPECT_EQ(Button(*window, button)->isEnabled(), enabled) << button << when;
        EXPECT_TRUE(Button(*window, "playPauseButton")->isEnabled()) << when;
        for (const char* item : settings) EXPECT_TRUE(ControlItem(*window, item)->isEnabled()) << item << when;
    };
    expectEnabled(false, " before Play");
    // Before Play the row shows the loaded song's full length and bar 1, beat 1.
    EXPECT_EQ(TimeText(*window), "0:00 / 1:00") << "the loaded song's length";
    EXPECT_EQ(BarBeatText(*window), "1:1");
    Play();
    expectEnabled(true, " while playing");
    ControlItem(*window, "停止(&S)")->trigger();
    expectEnabled(false, " after Stop");
}

TEST_F(TransportWindowTest, TheKeysActFromEveryFieldWhileASongPlays)
{
    struct Step {
        Qt::Key key;
        nanoseconds place;
        bool paused;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    // 次の曲 goes to the end of the one song, 前の曲 back to its start.
    const std::vector<Step> steps = {
        {Qt::Key_Right, 5s, false},  {Qt::Key_Right, 10s, false}, {Qt::Key_Left, 5s, false},
        {Qt::Key_Space, 5s, true},   {Qt::Key_Space, 5s, false},  {Qt::Key_Home, 0s, false},
        {Qt::Key_Right, 60s, false, Qt::ControlModifier},         {Qt::Key_Left, 0s, false, Qt::ControlModifier},
        {Qt::Key_N, 60s, false},     {Qt::Key_B, 0s, false},
    };
    Play();
    // The same keys are tried from each text field, which would otherwise use the arrows, Home and
    // Space for editing. The window staying visible shows that no key closed it.
    for (const char* field : {"titleField", "copyrightField", "commentField"}) {
        QWidget* widget = window->findChild<QWidget*>(field);
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget) << field;
        for (const Step& step : steps) {
            QTest::keyClick(widget, step.key, step.modifiers);
            EXPECT_EQ(Place(), step.place)
                << field << " " << QKeySequence(step.modifiers | step.key).toString().toStdString();
            EXPECT_EQ(engine.IsPaused(), step.paused) << field;
        }
        EXPECT_TRUE(window->isVisible()) << field;
    }
}

// The transport's and the views' keys, Open, Quit and About act from the main
// window, the song view and the playlist alike.
TEST_F(TransportWindowTest, TheKeysActFromEveryTamselWindow)
{
    struct Key {
        QKeyCombination key;
        const char* menu;
        const char* item;
    };
    // Each key must trigger its own menu item exactly once, whichever of the three windows is
    // active.
    const std::vector<Key> keys = {
        {Qt::Key_Space, "操作(&O)", "一時停止/再開(&A)"},
        {Qt::Key_Home, "操作(&O)", "先頭へ(&H)"},
        {QKeyCombination(Qt::Key_Right), "操作(&O)", "5秒進む(&F)"},
        {QKeyCombination(Qt::Key_Left), "操作(&O)", "5秒戻る(&B)"},
        {Qt::CTRL | Qt::Key_Right, "操作(&O)", "次の曲(&N)"},
        {QKeyCombination(Qt::Key_B), "操作(&O)", "前の曲(&E)"},
        {QKeyCombination(Qt::Key_N), "操作(&O)", "次の曲(&N)"},
        {Qt::CTRL | Qt::Key_Left, "操作(&O)", "前の曲(&E)"},
        {Qt::CTRL | Qt::Key_B, "操作(&O)", "区間リピート(&G)"},
        {Qt::CTRL | Qt::Key_L, "表示(&V)", "プレイリスト"},
        {Qt::CTRL | Qt::Key_R, "表示(&V)", "ソングビュー"},
        {QKeyCombination(Qt::Key_F1), "ヘルプ(&H)", "バージョン情報...(&A)"},
        {Qt::CTRL | Qt::Key_O, "ファイル(&F)", "開く(&O)"},
    };
    MenuItem(*window, "表示(&V)", "ソングビュー")->trigger();
    MenuItem(*window, "表示(&V)", "プレイリスト")->trigger();
    auto* songView = window->findChild<SongViewWindow*>();
    ASSERT_NE(songView, nullptr);
    emit songView->Roll().sectionChosen(0, 480);  // 区間リピート acts once bars are chosen
    auto* playlist = window->findChild<PlaylistWindow*>();
    ASSERT_NE(songView, nullptr);
    ASSERT_NE(playlist, nullptr);
    for (QWidget* target : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(songView),
                            static_cast<QWidget*>(playlist)}) {
        // Play is triggered for each target window, so the moving items are enabled while that
        // window's keys are pressed.
        Play();
        for (const Key& key : keys) {
            QAction* action = MenuItem(*window, key.menu, key.item);
            // An item greyed at this point would make a missing trigger meaningless, so the loop
            // stops here instead.
            ASSERT_TRUE(action->isEnabled()) << key.item << " in " << target->metaObject()->className();
            int triggered = 0;
            // Counting the item's triggered signal, instead of checking its effect, shows the key
            // reached this very item exactly once.
            const auto connection = QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
            // About is modal: close it once it shows. Open's chooser is answered "cancel".
            QTimer::singleShot(0, [] {
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            });
            // A cancel answer is queued for every key, in case the key opens the file chooser.
            dialogs.openAnswers.push_back(std::nullopt);
            target->activateWindow();
            QApplication::setActiveWindow(target);
            // Keys go to the focused widget when there is one, as a real key press would.
            QWidget* focus = target->focusWidget() != nullptr ? target->focusWidget() : target;
            QTest::keyClick(focus, key.key.key(), key.key.keyboardModifiers());
            // Disconnecting here keeps the count from carrying over to the next key's item.
            QObject::disconnect(connection);
            EXPECT_EQ(triggered, 1) << key.item << " from " << target->metaObject()->className();
        }
        // Cancel answers left unused are dropped, so they can't answer a later Open.
        dialogs.openAnswers.clear();
    }
    // Quit last: it closes the window.
    QApplication::setActiveWindow(playlist);
    QTest::keyClick(playlist, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

// Enter plays the playlist's current row; Ctrl+L brings a minimised list back.
TEST_F(TransportWindowTest, EnterPlaysAPlaylistRowAndCtrlLRaisesAMinimisedList)
{
    MenuItem(*window, "表示(&V)", "プレイリスト")->trigger();
    auto* playlist = window->findChild<PlaylistWindow*>();
    ASSERT_NE(playlist, nullptr);
    // Row 0 is made current so that Return has a row to play.
    playlist->Tree().setCurrentItem(playlist->Tree().topLevelItem(0));
    QApplication::setActiveWindow(playlist);
    QTest::keyClick(&playlist->Tree(), Qt::Key_Return);
    EXPECT_TRUE(engine.Position().has_value()) << "the row plays";

    // The list is minimised and the main window made active, so Ctrl+L has to restore the list,
    // not just show it.
    playlist->showMinimized();
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(playlist->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(playlist->isVisible());
}

// Tab goes from the fields on to the slider and the buttons; Space presses the button it reached.
TEST_F(TransportWindowTest, TabReachesTheSliderAndTheButtons)
{
    Play();  // greyed, they take no focus
    window->findChild<QWidget*>("titleField")->setFocus();
    std::set<std::string> reached;
    // Twelve Tab presses collect the names of whatever takes focus; the test only needs the five
    // transport controls among them.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QWidget* focus = QApplication::focusWidget()) reached.insert(focus->objectName().toStdString());
    }
    for (const char* name : {"positionSlider", "previousButton", "playPauseButton", "stopButton", "nextButton"})
        EXPECT_TRUE(reached.contains(name)) << name;
    QToolButton* stop = Button(*window, "stopButton");
    stop->setFocus();
    // With the stop button focused, Space presses the button instead of acting as the pause
    // shortcut, so playback stops.
    QTest::keyClick(stop, Qt::Key_Space);
    EXPECT_FALSE(engine.IsPlaying()) << "Space pressed the stop button rather than pausing";
}

TEST_F(TransportWindowTest, TheButtonsPlayPauseStopAndSkipWithoutTheMenu)
{
    struct Step {
        const char* button;
        nanoseconds place;  // -1 s: no song held
        bool paused;
        const char* playPauseTip;
    };
    // Each step's button is clicked after the song has been put 20 s in, where it is held.
    const std::vector<Step> steps = {
        {"playPauseButton", 0s, false, "一時停止"},  // plays the loaded song
        {"playPauseButton", 20s, true, "再生"},
        {"playPauseButton", 20s, false, "一時停止"},
        {"nextButton", 60s, false, "一時停止"},
        {"previousButton", 0s, false, "一時停止"},
        {"stopButton", -1s, false, "再生"},
    };
    QToolButton* playPause = Button(*window, "playPauseButton");
    EXPECT_EQ(playPause->toolTip(), Q("再生"));
    EXPECT_FALSE(playPause->icon().isNull());
    for (const Step& step : steps) {
        // The seek runs before every click, the first included. With nothing held it does nothing,
        // so the first play/pause plays from 0 s. The play/pause tip names what the next click
        // would do.
        window->Transport().SeekTo(20s);
        QTest::mouseClick(Button(*window, step.button), Qt::LeftButton);
        EXPECT_EQ(Place(), step.place) << step.button;
        EXPECT_EQ(engine.IsPaused(), step.paused) << step.button;
        EXPECT_EQ(playPause->toolTip(), Q(step.playPauseTip)) << step.button;
    }
    // A song played to its end plays again from its start.
    Play();
    synth.FinishPlaying();
    // Events run so that the window's periodic refresh sees the finished song and turns the tip
    // back to 再生.
    RunEventsFor(600ms);
    EXPECT_EQ(playPause->toolTip(), Q("再生"));
    QTest::mouseClick(playPause, Qt::LeftButton);
    EXPECT_TRUE(engine.IsPlaying());
    EXPECT_EQ(Place(), 0s);
    for (const char* name : {"previousButton", "playPauseButton", "stopButton", "nextButton"}) {
        // Reached with Tab; a click leaves the focus where it was.
        EXPECT_EQ(Button(*window, name)->focusPolicy(), Qt::TabFocus) << name;
        EXPECT_FALSE(Button(*window, name)->toolTip().isEmpty()) << name;
    }
}

TEST_F(TransportWindowTest, KeysPressedInAnOpenMenuStayWithTheMenu)
{
    Play();
    QTest::keyClick(window->findChild<QWidget*>("titleField"), Qt::Key_Right);
    ASSERT_EQ(Place(), 5s);
    // Index 1 is taken as the 操作 menu, the second in the bar, and it is opened as a popup with
    // Stop as its active item.
    QMenu* control = window->MenuBar()->actions()[1]->menu();
    control->popup(window->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(control->isVisible());
    control->setActiveAction(ControlItem(*window, "停止(&S)"));
    // Home and Space sent to the open menu must neither move nor pause the song, and Space must
    // not trigger the active Stop item.
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_Space}) {
        QTest::keyClick(control, key);
        EXPECT_EQ(Place(), 5s) << QKeySequence(key).toString().toStdString();
        EXPECT_FALSE(engine.IsPaused()) << QKeySequence(key).toString().toStdString();
    }
    control->hide();
}

TEST_F(TransportWindowTest, WithNothingToMoveTheKeysStayWithTheField)
{
    auto* title = window->findChild<QLineEdit*>("titleField");
    title->setFocus();
    ASSERT_EQ(title->cursorPosition(), 0);
    // With no song held, the transport keys are off, so Right and Home move the text cursor
    // instead.
    QTest::keyClick(title, Qt::Key_Right);
    EXPECT_EQ(title->cursorPosition(), 1);
    QTest::keyClick(title, Qt::Key_Home);
    EXPECT_EQ(title->cursorPosition(), 0);
    EXPECT_FALSE(engine.Position().has_value());
}

TEST_F(TransportWindowTest, RepeatIsACheckItem)
{
    // Each trigger flips both the item's check mark and the engine's repeat flag.
    QAction* repeat = ControlItem(*window, "リピート(&R)");
    ASSERT_TRUE(repeat->isCheckable());
    repeat->trigger();
    EXPECT_TRUE(repeat->isChecked());
    EXPECT_TRUE(engine.Transport().repeat);
    repeat->trigger();
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_FALSE(engine.Transport().repeat);
}

TEST(NumberDlgTest, HandsBackTheNumberOrNothing)
{
    // The request runs from 0.25 to 4 in steps of 0.05 with two decimals, starting at 1.0, so the
    // spin box shows 1.00 倍.
    const NumberRequest request{"速度", "速度(&S):", 0.25, 4.0, 0.05, 2, " 倍", 1.0};
    struct Case {
        const char* what;
        std::function<void(CNumberDlg&)> act;
        std::optional<double> result;
    };
    // Selecting all first makes the typed text replace the shown value, and Enter then accepts it.
    const auto type = [](const char* text) {
        return [text](CNumberDlg& dialog) {
            dialog.SpinBox()->selectAll();
            QTest::keyClicks(dialog.SpinBox(), QString::fromUtf8(text));
            QTest::keyClick(dialog.SpinBox(), Qt::Key_Return);
        };
    };
    const std::vector<Case> cases = {
        {"OK unchanged", [](CNumberDlg& d) { d.findChild<QPushButton*>()->click(); }, 1.0},
        {"typed, then Enter", type("1.5"), 1.5},
        {"Esc", [](CNumberDlg& d) { QTest::keyClick(d.SpinBox(), Qt::Key_Escape); }, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh QtUserDialogs for each case shows the real modal dialog. The callback acts on it
        // while ChooseNumber waits, and Answered confirms that the callback ran.
        QtUserDialogs real;
        QString title;
        QString shown;
        // Title and text are read before the case acts, so every case sees the untouched request
        // formatted.
        ModalAnswer<CNumberDlg> answer([&](CNumberDlg& dialog) {
            title = dialog.windowTitle();
            shown = dialog.SpinBox()->text();
            c.act(dialog);
        });
        const auto result = real.ChooseNumber(request);
        ASSERT_TRUE(answer.Answered()) << c.what;
        ASSERT_EQ(result.has_value(), c.result.has_value()) << c.what;
        if (result) {
            EXPECT_DOUBLE_EQ(*result, *c.result) << c.what;
        }
        EXPECT_EQ(title.toStdString(), "速度");
        EXPECT_EQ(shown.toStdString(), "1.00 倍");
    }
}

// The built-in synthesizer plays the song in real time, rendered offline.
class BuiltInTransportWindowTest : public ::testing::Test {
protected:
    TempFolder folder;
    OfflineAudio audio;
    std::unique_ptr<SystemSynthesizer> synthesizer;
    ScriptedDialogs dialogs;
    DialogMessageSink messages{dialogs};
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<CTamselDlg> window;

    void SetUp() override
    {
        BuiltInSynthOptions options;
        // The synthesizer renders into the offline audio target, so playback runs in real time
        // without a sound device.
        options.audioTarget = &audio;
        synthesizer = MakeSystemSynthesizer(options);
        engine = std::make_unique<PlaybackEngine>(*synthesizer, messages);
        window = std::make_unique<CTamselDlg>(*engine, dialogs, folder.Path());
        window->show();
        QApplication::setActiveWindow(window.get());
        // Any warning from startup would mean the synthesizer did not start, and every test here
        // depends on it.
        ASSERT_TRUE(dialogs.warnings.empty()) << "the built-in synthesizer did not start";
        WriteBytes(folder / "half.mid", SmfFile("Half a minute", "", 30 * kTicksPerSecond));
        dialogs.openAnswers.push_back(folder / "half.mid");
        MenuItem(*window, "ファイル(&F)", "開く(&O)")->trigger();
    }

    void TearDown() override
    {
        // The window goes first, then the engine; the synthesizer, declared earlier, is destroyed
        // after both by member order.
        window.reset();
        engine.reset();
    }

    [[nodiscard]] nanoseconds Place() const
    {
        const auto position = engine->Position();
        return position ? position->time : -1s;
    }

    // The slider's x for song time `time`, from the style's own mapping.
    [[nodiscard]] QPoint SliderPointAt(nanoseconds time) const
    {
        QSlider* slider = Slider(*window);
        // The 30 s song is mapped linearly onto the slider's width, so 20 s lands two thirds of
        // the way across, at half the slider's height.
        const double fraction = double(time.count()) / double(nanoseconds(30s).count());
        return {static_cast<int>(fraction * slider->width()), slider->height() / 2};
    }
};

TEST_F(BuiltInTransportWindowTest, TheSliderAndTimeFollowPlaybackManyTimesASecond)
{
    ControlItem(*window, "再生(&P)")->trigger();
    ASSERT_TRUE(engine->IsPlaying());
    std::set<int> values;
    std::set<std::string> texts;
    QElapsedTimer timer;
    timer.start();
    // Samples the slider value and time text for two seconds of real playback, running events
    // between samples.
    while (timer.elapsed() < 2000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        values.insert(Slider(*window)->value());
        texts.insert(TimeText(*window));
    }
    // Twenty a second when the machine keeps up; ten in two seconds would
    // still be more than a slow refresh gives.
    EXPECT_GE(values.size(), 10u);
    EXPECT_GE(texts.size(), 2u) << "the elapsed time did not move";
    // The slider counts milliseconds, so a 30 s song gives a maximum of 30000.
    EXPECT_EQ(Slider(*window)->maximum(), 30'000);
    const int shown = Slider(*window)->value();
    // The slider trails the engine by at most 300 ms, and after two seconds of play it must show
    // at least 1.5 s.
    EXPECT_NEAR(shown, std::chrono::duration_cast<std::chrono::milliseconds>(Place()).count(), 300);
    EXPECT_GE(shown, 1500);
    EXPECT_TRUE(TimeText(*window).ends_with(" / 0:30")) << TimeText(*window);
}

TEST_F(BuiltInTransportWindowTest, ClickingOrDraggingTheSliderSeeks)
{
    ControlItem(*window, "再生(&P)")->trigger();
    QSlider* slider = Slider(*window);
    RunEventsFor(200ms);
    ASSERT_TRUE(slider->isEnabled());
    // The time one pixel of slider stands for sets the tolerance of the seeks below.
    const nanoseconds step = 30s / slider->width();  // one pixel of slider

    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, SliderPointAt(20s));
    // The tolerance is three pixels' worth of time plus a second, since the song keeps playing
    // between the click and the check.
    EXPECT_NEAR(double(Place().count()), double(nanoseconds(20s).count()), double((3 * step + 1s).count()));

    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, SliderPointAt(20s));
    QTest::mouseMove(slider, SliderPointAt(15s));
    QTest::mouseMove(slider, SliderPointAt(10s));
    // While the button is held, the time text follows the drag. At 10 s it may read 0:09 or 0:10
    // depending on which millisecond the pixel gives.
    EXPECT_TRUE(TimeText(*window).starts_with("0:09") || TimeText(*window).starts_with("0:10"))
        << "a held slider shows where it would go: " << TimeText(*window);
    // The engine kept playing on from 20 s during the drag, so its place is still past 19 s.
    EXPECT_GT(Place(), 19s) << "no seek before the button is let go";
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, SliderPointAt(10s));
    EXPECT_NEAR(double(Place().count()), double(nanoseconds(10s).count()), double((3 * step + 1s).count()));
    EXPECT_TRUE(engine->IsPlaying());

    // Paused, the row shows exactly where the engine stands.
    ControlItem(*window, "一時停止/再開(&A)")->trigger();
    RunEventsFor(200ms);
    const auto position = engine->Position();
    ASSERT_TRUE(position && position->paused);
    // Paused, the row's texts are built from the engine's own position, with no poll lag.
    EXPECT_EQ(TimeText(*window), FormatElapsedAndTotal(position->time, 30s));
    EXPECT_EQ(BarBeatText(*window), FormatBarBeat(position->barBeat));
    // 4/4 at 120 a minute: a bar is two seconds, so about ten seconds in is bar 5 or 6.
    EXPECT_TRUE(position->barBeat.bar == 5 || position->barBeat.bar == 6) << position->barBeat.bar;
}

// While a song of a list plays, the next one is read and readied: it
// follows without the window's poll, and the window then shows it, its
// playback file in place of the first one's.
TEST_F(BuiltInTransportWindowTest, TheNextSongOfAListIsReadiedAndFollowsOnItsOwn)
{
    // The first song is half a second long, so the list moves on to the second soon after Open.
    WriteBytes(folder / "one.mid", SmfFile("One", "", kTicksPerSecond / 2));
    WriteBytes(folder / "two.mid", SmfFile("Two", "", 20 * kTicksPerSecond));
    dialogs.openManyAnswers.push_back({folder / "one.mid", folder / "two.mid"});
    MenuItem(*window, "ファイル(&F)", "開く(&O)")->trigger();
    TamselCommands& commands = window->Commands();
    ASSERT_EQ(commands.SongPath(), folder / "one.mid");
    ASSERT_TRUE(engine->IsPlaying());
    EXPECT_TRUE(engine->NextReadied());
    // A readied song is written as its name followed by _tamsel.tmp in the same folder, before the
    // first song ends.
    EXPECT_TRUE(std::filesystem::exists(folder / "two_tamsel.tmp")) << "the next song was not readied while the first played";

    QElapsedTimer timer;
    timer.start();
    while (commands.SongPath() != folder / "two.mid" && timer.elapsed() < 10'000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(commands.SongPath(), folder / "two.mid");
    EXPECT_EQ(commands.List().Current(), 1U);
    EXPECT_EQ(commands.Title(), u"Two");
    EXPECT_TRUE(engine->IsPlaying());
    // Two is the list's last song, so nothing is readied after it.
    EXPECT_FALSE(engine->NextReadied()) << "nothing follows the list's last song";
    // The finished song's playback file is removed once the next takes over, and Stop removes the
    // current one's.
    EXPECT_FALSE(std::filesystem::exists(folder / "one_tamsel.tmp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "two_tamsel.tmp"));
    ControlItem(*window, "停止(&S)")->trigger();
    EXPECT_FALSE(std::filesystem::exists(folder / "two_tamsel.tmp"));
}

// A long song readied to follow is not read again on every list edit.
TEST_F(BuiltInTransportWindowTest, AListEditThatLeavesTheSameSongNextKeepsItReadied)
{
    for (const char* name : {"one", "two", "three"})
        WriteBytes(folder / (std::string(name) + ".mid"), SmfFile(name, "", 20 * kTicksPerSecond));
    dialogs.openManyAnswers.push_back({folder / "one.mid", folder / "two.mid", folder / "three.mid"});
    MenuItem(*window, "ファイル(&F)", "開く(&O)")->trigger();
    TamselCommands& commands = window->Commands();
    ASSERT_TRUE(engine->IsPlaying());
    ASSERT_TRUE(std::filesystem::exists(folder / "two_tamsel.tmp"));

    // Gone from the disk, the song already read stays readied: it was not read again.
    std::filesystem::remove(folder / "two.mid");
    // Index 2 is three, since the list counts from 0 with one current, so two remains next.
    commands.RemoveEntry(2);
    EXPECT_TRUE(engine->NextReadied());
    EXPECT_TRUE(std::filesystem::exists(folder / "two_tamsel.tmp"));

    // Another song next takes its place.
    commands.AddFiles(std::vector{folder / "three.mid"}, 1);
    EXPECT_TRUE(engine->NextReadied());
    EXPECT_TRUE(std::filesystem::exists(folder / "three_tamsel.tmp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "two_tamsel.tmp"));
    ControlItem(*window, "停止(&S)")->trigger();
    // Stop removes the playback file of the song readied next as well.
    EXPECT_FALSE(std::filesystem::exists(folder / "three_tamsel.tmp"));
}

}  // namespace
}  // namespace tamsel::app::test
