/*
 * Tests the song view window opened from the main window: the ways it opens, what it shows for a
 * Pellomar and a karaoke song, how mute and solo reach the playback engine, seeks from the ruler
 * and the lyric lines, and keeping its geometry in the settings file. Each test builds a fresh
 * CTamselDlg over a recording three-port synthesizer and scripted dialogs, with XDG_CONFIG_HOME
 * pointed into a temporary folder. Songs come from the builders in song_view_songs.h and are
 * opened through the window's commands, as a file choice would open them.
 */
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/lyrics_panel.h"
#include "app/piano_roll.h"
#include "app/song_view_window.h"
#include "app/tamsel_dlg.h"
#include "command_fixture.h"
#include "settings/user_settings.h"
#include "song_view_songs.h"

namespace tamsel::app::test {
namespace {

// Source strings are UTF-8, and the Japanese menu and column texts are compared through this.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

class SongViewTest : public ::testing::Test {
public:
    TempFolder folder;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedDialogs dialogs;
    DialogMessageSink messages{dialogs};
    PlaybackEngine engine{synth, messages};
    // Replaced inside some tests to stand for the main window being opened again.
    std::unique_ptr<CTamselDlg> window;
    // The earlier XDG_CONFIG_HOME; when it is empty TearDown unsets the variable, so a variable
    // that was set to an empty value comes back unset.
    std::string oldConfig;

    void SetUp() override
    {
        // The geometry goes to a settings file of the test's own.
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) oldConfig = config;
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        // Built only after XDG_CONFIG_HOME has changed, so any settings the window reads come from
        // the temporary folder.
        window = std::make_unique<CTamselDlg>(engine, dialogs, folder.Path());
        window->show();
    }

    void TearDown() override
    {
        // The window goes before the environment is restored, so whatever it writes while being
        // destroyed still lands in the test's folder.
        window.reset();
        if (oldConfig.empty()) {
            ::unsetenv("XDG_CONFIG_HOME");
        } else {
            ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        }
    }

    void Open(const std::filesystem::path& path) { window->Commands().OpenFile(path); }

    // Finds the Song View item under the View menu by their texts; null when either is missing.
    QAction* ViewItem() const
    {
        for (QAction* menu : window->MenuBar()->actions())
            if (menu->text() == Q("表示(&V)"))
                for (QAction* item : menu->menu()->actions())
                    if (item->text() == Q("ソングビュー")) return item;
        return nullptr;
    }
};

TEST_F(SongViewTest, OpensFromTheMenuItsShortcutAndTheTitleField)
{
    ASSERT_NE(ViewItem(), nullptr);
    EXPECT_EQ(ViewItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    // The two ways under test: the menu item and a double click on the title field.
    const std::function<void(SongViewTest&)> ways[] = {
        [](SongViewTest& t) { t.ViewItem()->trigger(); },
        [](SongViewTest& t) {
            auto* title = t.window->findChild<QLineEdit*>("titleField");
            QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), title->mapToGlobal(QPointF(5, 5)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(title, &click);
        },
    };
    for (const auto& way : ways) {
        // A fresh window for each way, so the view starts closed every time.
        window = std::make_unique<CTamselDlg>(engine, dialogs, folder.Path());
        window->show();
        ASSERT_EQ(window->ViewWindow(), nullptr);
        way(*this);
        ASSERT_NE(window->ViewWindow(), nullptr);
        EXPECT_TRUE(window->ViewWindow()->isVisible());
        EXPECT_FALSE(window->ViewWindow()->isModal());
    }
}

TEST_F(SongViewTest, ShowsTheOpenedSongAndFollowsTheNextOne)
{
    const auto pellomar = folder / "nocturne.pmr";
    WriteBytes(pellomar, PellomarSong());
    Open(pellomar);
    ViewItem()->trigger();
    SongViewWindow& view = *window->ViewWindow();
    EXPECT_EQ(view.windowTitle(), Q("夜想曲 / 山田 太郎 - ソングビュー"));
    QTreeWidget& channels = view.ChannelList();
    // One row per channel, row 0 being channel 1.
    ASSERT_EQ(channels.topLevelItemCount(), 16);
    EXPECT_EQ(channels.topLevelItem(0)->text(0), Q("1ch ライン 1"));
    EXPECT_EQ(channels.topLevelItem(9)->text(0), Q("10ch ライン 16・17・18"));
    EXPECT_EQ(channels.topLevelItem(9)->text(4), Q("ドラム"));
    EXPECT_EQ(channels.topLevelItem(9)->text(3), Q("8"));
    // The Pellomar song has no lyrics, so the lyrics panel stays hidden.
    EXPECT_FALSE(view.LyricsView().isVisibleTo(&view));

    // Opening another song while the view is open shows that one.
    const auto karaoke = folder / "twinkle.kar";
    WriteKaraokeSmf(karaoke);
    Open(karaoke);
    // A karaoke file's "@T" title, without its code.
    EXPECT_EQ(view.windowTitle(), Q("Twinkle - ソングビュー"));
    // The karaoke song plays on a single channel.
    ASSERT_EQ(channels.topLevelItemCount(), 1);
    EXPECT_EQ(channels.topLevelItem(0)->text(4), Q("アコースティック・グランド・ピアノ"));
    EXPECT_TRUE(view.LyricsView().isVisibleTo(&view));
}

TEST_F(SongViewTest, ChannelsWithoutNotesAreGreyed)
{
    const auto pellomar = folder / "nocturne.pmr";
    WriteBytes(pellomar, PellomarSong());
    Open(pellomar);
    ViewItem()->trigger();
    QTreeWidget& channels = window->ViewWindow()->ChannelList();
    ASSERT_EQ(channels.topLevelItemCount(), 16);
    // Lines 1, 2, 10 and 16 play, on channels 1, 2, 11 and 10.
    for (int row = 0; row < channels.topLevelItemCount(); ++row) {
        // Rows 0, 1, 9 and 10 are channels 1, 2, 10 and 11; a channel without notes must be
        // disabled and show a count of 0.
        const bool plays = row == 0 || row == 1 || row == 9 || row == 10;
        QTreeWidgetItem* item = channels.topLevelItem(row);
        EXPECT_EQ(item->isDisabled(), !plays) << item->text(0).toStdString();
        EXPECT_EQ(item->text(3) == Q("0"), !plays) << item->text(0).toStdString();
    }
}

TEST_F(SongViewTest, MuteAndSoloSetTheChannelsTheEngineSilences)
{
    const auto smf = folder / "multi.mid";
    WriteMultiChannelSmf(smf);
    Open(smf);
    ViewItem()->trigger();
    SongViewWindow& view = *window->ViewWindow();
    QTreeWidget& channels = view.ChannelList();
    ASSERT_EQ(channels.topLevelItemCount(), 5);  // channels 1, 2, 3, 5 and 10
    const auto check = [&](int row, int column, bool on) {
        channels.topLevelItem(row)->setCheckState(column, on ? Qt::Checked : Qt::Unchecked);
    };
    constexpr int kMute = 1;
    constexpr int kSolo = 2;
    check(1, kMute, true);
    // muted is a bit set indexed by channel from 0; muting row 1, channel 2, sets bit 1: 0b10.
    EXPECT_EQ(engine.Transport().muted.to_ulong(), 0b10u);
    check(4, kSolo, true);  // drums alone; muted channel 2 stays muted
    // Solo on the drums, row 4 and channel 10, mutes the other channels: all 16 bits but bit 9,
    // which still covers channel 2.
    EXPECT_EQ(engine.Transport().muted.to_ulong(), 0xFFFFu & ~(1u << 9));
    check(4, kSolo, false);
    check(1, kMute, false);
    EXPECT_EQ(engine.Transport().muted.to_ulong(), 0u);
    // A new song sounds whole again.
    check(0, kMute, true);
    Open(smf);
    // Opening the song again drops the mute set on row 0.
    EXPECT_EQ(engine.Transport().muted.to_ulong(), 0u);
}

TEST_F(SongViewTest, TheRulerAndTheLyricLinesAskForASeek)
{
    const auto karaoke = folder / "twinkle.kar";
    WriteKaraokeSmf(karaoke);
    Open(karaoke);
    ViewItem()->trigger();
    SongViewWindow& view = *window->ViewWindow();
    // A fixed size and processed events let the roll lay out its ruler before the clicks.
    view.resize(900, 500);
    QApplication::processEvents();

    PianoRoll& roll = view.Roll();
    std::vector<std::uint64_t> rollSeeks;
    QObject::connect(&roll, &PianoRoll::seekRequested, [&](std::uint64_t tick) { rollSeeks.push_back(tick); });
    // 200 pixels to the right of the keyboard, halfway down the ruler.
    const QPoint onRuler(kKeyboardWidth + 200, kRulerHeight / 2);
    QMouseEvent press(QEvent::MouseButtonPress, onRuler, roll.viewport()->mapToGlobal(onRuler), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(roll.viewport(), &press);
    ASSERT_EQ(rollSeeks.size(), 1);
    // The tick is the roll's own mapping of 200 pixels past the keyboard.
    EXPECT_EQ(rollSeeks[0], roll.Scene().view.TickAt(200));
    // Below the ruler a click is no seek.
    const QPoint onNotes(kKeyboardWidth + 200, kRulerHeight + 50);
    QMouseEvent notes(QEvent::MouseButtonPress, onNotes, roll.viewport()->mapToGlobal(onNotes), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(roll.viewport(), &notes);
    EXPECT_EQ(rollSeeks.size(), 1);

    LyricsPanel& lyrics = view.LyricsView();
    std::vector<std::uint64_t> lineSeeks;
    QObject::connect(&lyrics, &LyricsPanel::seekRequested, [&](std::uint64_t tick) { lineSeeks.push_back(tick); });
    // The click lands in the middle of the second line, taking lines as font height plus 4 below
    // an 8-pixel top margin.
    const int lineHeight = QFontMetrics(lyrics.font()).height() + 4;
    const QPoint secondLine(20, 8 + lineHeight + lineHeight / 2);
    QMouseEvent line(QEvent::MouseButtonPress, secondLine, lyrics.viewport()->mapToGlobal(secondLine), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lyrics.viewport(), &line);
    ASSERT_EQ(lineSeeks.size(), 1);
    // The second line begins at the "/" break at tick 2880.
    EXPECT_EQ(lineSeeks[0], 2880u);  // "/How I wonder..."
}

TEST_F(SongViewTest, RemembersItsSizeAndPlaceInTheSettingsFile)
{
    ViewItem()->trigger();
    window->ViewWindow()->resize(640, 420);
    window->ViewWindow()->close();
    // Closing the view has already written its geometry.
    const auto saved = UserSettings::Load().Get(UserSettings::kSongViewGeometry);
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->empty());

    // A new main window, so the size must come back from the settings file.
    window = std::make_unique<CTamselDlg>(engine, dialogs, folder.Path());
    window->show();
    ViewItem()->trigger();
    EXPECT_EQ(window->ViewWindow()->size(), QSize(640, 420));
}

// A place saved on a screen that is gone (or in a settings file edited by
// hand) put the window where no one could see it or take hold of it: wholly
// off every screen, or with only a corner or an edge on one.
TEST_F(SongViewTest, PlaceOffEveryScreenIsMovedBackOntoThePrimaryScreen)
{
    // The available geometry leaves out the space the desktop reserves, such as panels.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(640, 420);
    // Wholly off, then a corner, the left edge and the bottom edge on the screen.
    for (const QPoint place : {QPoint(50000, 100), QPoint(-50000, -50000), QPoint(100, 50000),
                               QPoint(screen.right() - 10, screen.bottom() - 10), QPoint(-size.width() + 40, 10),
                               QPoint(100, -size.height() + 20)}) {
        // A throwaway widget gives the saveGeometry bytes for the place, stored in base64 as the
        // view's geometry setting.
        QWidget elsewhere;
        elsewhere.setGeometry(QRect(place, size));
        UserSettings settings = UserSettings::Load();
        settings.Set(UserSettings::kSongViewGeometry, elsewhere.saveGeometry().toBase64().toStdString());
        settings.Save();

        window = std::make_unique<CTamselDlg>(engine, dialogs, folder.Path());
        window->show();
        ViewItem()->trigger();
        const QRect frame = window->ViewWindow()->frameGeometry();
        const QRect shown = frame.intersected(screen);
        // At least nine tenths of the frame's area must now be on the primary screen.
        EXPECT_GE(shown.width() * shown.height(), frame.width() * frame.height() * 9 / 10)
            << "saved at " << place.x() << "," << place.y() << ", now at " << frame.x() << "," << frame.y();
        // Moving the window back keeps its saved size.
        EXPECT_EQ(window->ViewWindow()->size(), size);
    }
}

}  // namespace
}  // namespace tamsel::app::test
