// The window's list, modes and A-B loop on real widgets on the offscreen
// platform, over a recording synthesizer.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include "app/piano_roll.h"
#include "app/playlist_tree.h"
#include "app/playlist_window.h"
#include "app/roll_painter.h"
#include "app/song_view_window.h"
#include "app/tamsel_dlg.h"
#include "command_fixture.h"
#include "song_files.h"

namespace tamsel::app::test {
namespace {

using namespace std::chrono_literals;
using std::filesystem::path;

// Menus and items are matched by their exact text, accelerator marks included. If nothing matches,
// a non-fatal failure is recorded and null is returned, so the test goes on.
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

// Runs the events until `done` or a few seconds have passed.
template <typename Done>
bool WaitFor(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // `done` is asked once more, so a condition met during the last slice still counts.
    return done();
}

QMimeData* FileUrls(const std::vector<path>& files)
{
    // The caller owns the returned data. Drop frees it after delivering the events.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const path& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    data->setUrls(urls);
    return data;
}

// Drops `data` on `target` at `at`, as a drag from elsewhere would.
void Drop(QWidget* target, QPoint at, QMimeData* data)
{
    // The enter, move and drop events go in the order a real drag makes them, each sent straight
    // to `target`.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The events only borrow `data`, so it is freed once the last of them has been handled.
    delete data;
}

// Straight to the widget: QTest's double click goes by way of the active
// window, which on the offscreen platform need not be this one.
void DoubleClick(QWidget* target, QPoint at)
{
    // This is the sequence Qt delivers for a real double click: press, release, double click,
    // release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        // The left button counts as held during the press and the double click, and as released
        // after each release.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent click(type, at, target->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &click);
    }
}

// Members are built in the order declared, since `messages` needs `dialogs` and `engine` needs
// `synth` and `messages`. `window` is built in SetUp and destroyed in TearDown, before the others.
class PlaylistWindowTest : public ::testing::Test {
protected:
    TempFolder folder;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedDialogs dialogs;
    DialogMessageSink messages{dialogs};
    PlaybackEngine engine{synth, messages};
    std::unique_ptr<CTamselDlg> window;

    std::string oldConfig;

    // A settings file of each test's own: the file menu lists what this test opened.
    void SetUp() override
    {
        // The earlier value is kept so that TearDown can put it back.
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) oldConfig = config;
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        // The window is made only after the variable is set, so whatever it reads or writes for
        // settings lands in this test's folder.
        window = std::make_unique<CTamselDlg>(engine, dialogs, folder.Path());
        window->show();
        // The window is made active so that shortcuts such as Ctrl+L reach it.
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override
    {
        // The window goes first, while the test's settings folder is still the one in use.
        window.reset();
        ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }

    // The length given to SmfFile is `seconds` times 192, and the list reads it back as whole
    // seconds: 75 shows as 1:15.
    path Song(const std::string& name, std::string_view title, std::uint32_t seconds = 4)
    {
        WriteBytes(folder / name, SmfFile(title, "", seconds * 192));
        return folder / name;
    }

    [[nodiscard]] std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        const QTreeWidget& tree = window->ListWindow()->Tree();
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = tree.topLevelItem(i);
            // A missing file's row shows its file name and an empty duration, which leaves two
            // spaces before a suffix.
            std::string row = item->text(0).toStdString() + " " + item->text(1).toStdString();
            if (item->font(0).bold()) row += " (playing)";
            // A row counts as greyed when its text brush equals the palette's disabled text brush.
            if (item->foreground(0) == tree.palette().brush(QPalette::Disabled, QPalette::Text)) row += " (greyed)";
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(PlaylistWindowTest, DroppedSongsPlayAndTheListWindowShowsEditsAndPlaysThem)
{
    const path one = Song("1.mid", "One", 4), two = Song("2.mid", "Two", 75), three = Song("3.mid", "Three", 2);
    // Several files dropped on the main window: the list, playing from the first.
    Drop(window.get(), {20, 20}, FileUrls({one, folder / "missing.mid", two}));
    // The missing file is still listed, so three rows are expected from three dropped files.
    ASSERT_TRUE(WaitFor([&] { return window->Commands().List().Size() == 3; }));
    EXPECT_EQ(window->Commands().SongPath(), one);
    // A position means playback has started on the first song.
    EXPECT_TRUE(engine.Position().has_value());

    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    PlaylistWindow* list = window->ListWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    // Durations are read in the background, so rows are compared only once reading has finished.
    ASSERT_TRUE(WaitFor([&] { return !list->Reading(); }));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"One 0:04 (playing)", "missing.mid  (greyed)", "Two 1:15"}));

    // The song's end: the missing one is stepped over.
    synth.FinishPlaying();
    // Refreshing now makes the window notice the finished song straight away.
    window->RefreshTransport();
    // The greyed missing file is passed over, and the song after it plays.
    EXPECT_EQ(window->Commands().SongPath(), two);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"One 0:04", "missing.mid  (greyed)", "Two 1:15 (playing)"}));

    PlaylistTree& tree = list->Tree();
    // Delete removes the current row.
    tree.setCurrentItem(tree.topLevelItem(1));
    QTest::keyClick(&tree, Qt::Key_Delete);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"One 0:04", "Two 1:15 (playing)"}));

    // Files dropped from elsewhere go where they fall; the last row's lower half: after it.
    const QRect last = tree.visualItemRect(tree.topLevelItem(1));
    // The point is one pixel above the last row's bottom edge, in its lower half, so the new file
    // goes after that row.
    Drop(tree.viewport(), {last.center().x(), last.bottom() - 1}, FileUrls({three}));
    ASSERT_TRUE(WaitFor([&] { return window->Commands().List().Size() == 3; }));
    ASSERT_TRUE(WaitFor([&] { return !list->Reading(); }));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"One 0:04", "Two 1:15 (playing)", "Three 0:02"}));

    // A row dragged onto the first row's upper half moves before it.
    tree.setCurrentItem(tree.topLevelItem(2));
    // The tree's own MIME data for a row makes this a move within the list, not an added file.
    QMimeData* rows = tree.model()->mimeData({tree.currentIndex()});
    const QRect first = tree.visualItemRect(tree.topLevelItem(0));
    // The point is one pixel below the first row's top edge, in its upper half, so the row moves
    // before it.
    Drop(tree.viewport(), {first.center().x(), first.top() + 1}, rows);
    ASSERT_TRUE(WaitFor([&] { return window->Commands().List().Entries()[0].path == three; }));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Three 0:02", "One 0:04", "Two 1:15 (playing)"}));

    // A double click plays the row.
    const QRect target = tree.visualItemRect(tree.topLevelItem(1));
    DoubleClick(tree.viewport(), target.center());
    EXPECT_EQ(window->Commands().SongPath(), one);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Three 0:02", "One 0:04 (playing)", "Two 1:15"}));
}

TEST_F(PlaylistWindowTest, RecentFilesReopenFromTheFileMenu)
{
    // The Japanese menu texts are matched exactly, accelerator marks included.
    QMenu* recent = MenuItem(*window, "ファイル(&F)", "最近使ったファイル(&R)")->menu();
    ASSERT_NE(recent, nullptr);
    const auto shown = [&] {
        // Emitting aboutToShow makes the menu rebuild its items, just as opening it would.
        emit recent->aboutToShow();
        QStringList items;
        for (QAction* item : recent->actions()) items << item->text();
        return items;
    };
    // With nothing opened yet, the menu holds a single placeholder item.
    EXPECT_EQ(shown(), QStringList{QString::fromUtf8("(なし)")});

    const path a = Song("a.mid", "A"), b = Song("b.mid", "B");
    window->Commands().OpenFile(a);
    window->Commands().OpenFile(b);
    const std::vector<path> both = {a, b};
    window->Commands().OpenFiles(both);
    window->Commands().TearDown();  // as closing does: the list is kept
    const QString folderName = QString::fromStdString(folder.Path().string());
    // Each file appears once even though it was opened twice, the later one first and numbered &1.
    // An empty-text separator comes before the last-playlist item.
    EXPECT_EQ(shown(), (QStringList{"&1 " + folderName + "/b.mid", "&2 " + folderName + "/a.mid", "",
                                    QString::fromUtf8("前回のプレイリスト(&L)")}));
}

TEST_F(PlaylistWindowTest, TheRepeatItemsExcludeEachOtherAndShuffleIsChecked)
{
    QAction* song = MenuItem(*window, "操作(&O)", "リピート(&R)");
    QAction* list = MenuItem(*window, "操作(&O)", "全曲リピート(&L)");
    QAction* shuffle = MenuItem(*window, "操作(&O)", "シャッフル(&U)");
    struct Step {
        QAction* item;
        RepeatMode repeat;
        bool songChecked, listChecked;
    };
    // Triggering a repeat item turns its mode on and the other item off. Triggering the checked
    // one again turns repeat off.
    for (const Step& step : {Step{song, RepeatMode::OneSong, true, false}, Step{list, RepeatMode::WholeList, false, true},
                             Step{song, RepeatMode::OneSong, true, false}, Step{song, RepeatMode::Off, false, false},
                             Step{list, RepeatMode::WholeList, false, true}, Step{list, RepeatMode::Off, false, false}}) {
        step.item->trigger();
        EXPECT_EQ(window->Commands().List().Repeat(), step.repeat);
        EXPECT_EQ(song->isChecked(), step.songChecked);
        EXPECT_EQ(list->isChecked(), step.listChecked);
    }
    shuffle->trigger();
    EXPECT_TRUE(window->Commands().List().Shuffle());
    EXPECT_TRUE(shuffle->isChecked());
}

TEST_F(PlaylistWindowTest, AShiftDragOnTheRulerChoosesBarsThatTheSectionRepeatLoops)
{
    // Eight seconds of 4/4 at 120: four bars of two seconds.
    window->Commands().OpenFile(Song("bars.mid", "Bars", 8));
    QAction* section = MenuItem(*window, "操作(&O)", "区間リピート(&G)");
    // Section repeat stays disabled until bars have been chosen.
    EXPECT_FALSE(section->isEnabled()) << "no bars chosen yet";
    window->OnSongView();
    PianoRoll& roll = window->ViewWindow()->Roll();
    roll.FitWholeSong();
    // A tick becomes a viewport x by adding the keyboard's width to the view's position, plus one
    // pixel so the point falls inside the tick's column.
    const auto xAt = [&](double tick) {
        return kKeyboardWidth + static_cast<int>(roll.Scene().view.XAt(tick)) + 1;
    };
    // From within bar 2 back to within bar 1... then forward into bar 3.
    QWidget* ruler = roll.viewport();
    // At 384 ticks a bar, the press is 100 ticks into bar 2. The drag goes back into bar 1 and
    // then on into bar 3, which starts at 768.
    QTest::mousePress(ruler, Qt::LeftButton, Qt::ShiftModifier, {xAt(384 + 100), 5});
    QTest::mouseMove(ruler, {xAt(100), 5});
    // The move is built by hand so that it carries the held left button and Shift.
    QMouseEvent move(QEvent::MouseMove, QPointF(xAt(768 + 100), 5), ruler->mapToGlobal(QPointF(xAt(768 + 100), 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(ruler, &move);
    QTest::mouseRelease(ruler, Qt::LeftButton, Qt::ShiftModifier, {xAt(768 + 100), 5});
    ASSERT_TRUE(roll.Section().has_value());
    // The section snaps to whole bars from the start of bar 2 to the end of bar 3. The detour into
    // bar 1 leaves no trace.
    EXPECT_EQ(*roll.Section(), (TickRange{384, 1152})) << "bars 2 and 3";
    EXPECT_FALSE(engine.Position().has_value()) << "choosing bars is no seek";
    WriteBytes(folder / "not-a-song.mid", "hello");
    window->Commands().OpenFile(folder / "not-a-song.mid");
    EXPECT_EQ(roll.Section(), (TickRange{384, 1152})) << "a file that did not open leaves the song and its bars";

    ASSERT_TRUE(section->isEnabled());
    MenuItem(*window, "操作(&O)", "再生(&P)")->trigger();
    // Ctrl+B turns section repeat on, the same as the menu item.
    QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(section->isChecked());
    // 384 and 1152 ticks at 192 ticks a second are 2 s and 6 s.
    EXPECT_EQ(engine.Loop(), (LoopRange{2s, 6s}));
    section->trigger();
    EXPECT_EQ(engine.Loop(), std::nullopt);
}

}  // namespace
}  // namespace tamsel::app::test
