/*
 * Drives the real main window, the port dialog, the about box and the Qt-backed user dialogs
 * through their widgets. WindowTest builds a window over a PlaybackEngine fed by a recording
 * synthesizer and a ScriptedChoosers object. File choosers in that object take paths queued in
 * openAnswers and saveAnswers, while message boxes and the port chooser can be switched to the
 * real Qt ones. Menu items are found by their visible text and triggered as a user would, and open
 * modal dialogs are answered by ModalAnswer callbacks that read the dialog before clicking or
 * accepting it. Results are checked through the window's fields, the files in the temporary folder
 * and the engine's state.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/about_dlg.h"
#include "app/logic/ui_texts.h"
#include "app/port_set_dlg.h"
#include "app/qt_user_dialogs.h"
#include "app/tamsel_dlg.h"
#include "command_fixture.h"
#include "modal_answer.h"
#include "song_files.h"

namespace tamsel::app::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Builds a QString from UTF-8 bytes so the Japanese literals in these tests compare equal to the
// texts the widgets show.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Matches the exact texts of the menu and of the item, mnemonic ampersands included. A miss
// records a non-fatal failure and yields nullptr, so the test carries on to its later checks.
QAction* MenuItem(const CTamselDlg& window, const char* menuText, const char* itemText)
{
    for (QAction* menu : window.MenuBar()->actions()) {
        if (menu->text() != Q(menuText)) continue;
        for (QAction* item : menu->menu()->actions())
            if (item->text() == Q(itemText)) return item;
    }
    ADD_FAILURE() << "no item " << itemText << " in " << menuText;
    return nullptr;
}

void Trigger(const CTamselDlg& window, const char* menuText, const char* itemText)
{
    // A missing item has already been reported by MenuItem, so in that case nothing is triggered.
    if (QAction* item = MenuItem(window, menuText, itemText)) item->trigger();
}

// Choosers answered by the test, message boxes real.
class ScriptedChoosers final : public ScriptedDialogs {
public:
    // These real dialogs are used only when the flags below ask for them; SetUp parents them to
    // the window so they open over it.
    QtUserDialogs real;
    // When set, a warning is both recorded by the scripted base and shown in a real QMessageBox
    // that a ModalAnswer can inspect.
    bool realMessages = false;
    // When set, the port choice comes from the real CPortSetDlg instead of from a scripted answer.
    bool realPorts = false;
    std::optional<int> ChoosePort(const std::vector<std::u16string>& ports, int current) override
    {
        if (realPorts) return real.ChoosePort(ports, current);
        return ScriptedDialogs::ChoosePort(ports, current);
    }
    void ShowWarning(std::string_view text) override
    {
        // The scripted record is kept even when the real box is shown, so both kinds of check can
        // see the warning.
        ScriptedDialogs::ShowWarning(text);
        if (realMessages) real.ShowWarning(text);
    }
};

// The members are declared in dependency order: the synthesizer, the dialogs and the message sink
// come before the engine that is built over them. The window is reset in TearDown before any of
// them go away.
class WindowTest : public ::testing::Test {
protected:
    TempFolder folder;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    ScriptedChoosers dialogs;
    // Routes the engine's messages to the same dialogs object the window uses.
    DialogMessageSink messages{dialogs};
    PlaybackEngine engine{synth, messages};
    std::unique_ptr<CTamselDlg> window;

    void SetUp() override
    {
        // A fresh window is built for each test over the shared engine, with the temporary folder
        // passed in as its folder.
        window = std::make_unique<CTamselDlg>(engine, dialogs, folder.Path());
        dialogs.real.SetParent(window.get());
        // The window is shown so that visibility, geometry and focus checks read real values.
        window->show();
    }

    void TearDown() override { window.reset(); }

    void Trigger(const char* menuText, const char* itemText) const { test::Trigger(*window, menuText, itemText); }

    // Queues the path as the scripted chooser's next answer, then triggers File > Open. With
    // nothing queued the open is cancelled, which CancelLeavesTheFieldsAsTheyWere relies on.
    void OpenFromMenu(const std::filesystem::path& path)
    {
        dialogs.openAnswers.push_back(path);
        Trigger("ファイル(&F)", "開く(&O)");
    }

    // Object names such as titleField tie these tests to the window's layout.
    QString Field(const char* name) const { return window->findChild<QLineEdit*>(name)->text(); }
    QPlainTextEdit* Comment() const { return window->findChild<QPlainTextEdit*>("commentField"); }
};

TEST_F(WindowTest, MenusHoldTheirItemsInOrder)
{
    struct Menu {
        const char* title;
        std::vector<const char*> items;  // "" for a separator
        std::vector<const char*> added = {};  // after the menu's own items, which stay as they were
    };
    const std::vector<Menu> expected = {
        {"ファイル(&F)",
         {"開く(&O)", "SMF形式で保存(&S)", "音声ファイルに書き出し(&W)...", "プレイリストを保存(&L)...",
          "最近使ったファイル(&R)", "", "終了(&X)"}},
        {"操作(&O)",
         {"再生(&P)", "停止(&S)"},
         {"", "一時停止/再開(&A)", "先頭へ(&H)", "5秒戻る(&B)", "5秒進む(&F)", "前の曲(&E)", "次の曲(&N)", "",
          "速度...(&T)", "移調...(&K)",
          "音量...(&V)", "リピート(&R)", "全曲リピート(&L)", "シャッフル(&U)", "区間リピート(&G)"}},
        {"表示(&V)", {}, {"ソングビュー", "プレイリスト", "文字コード(&E)"}},
        {"設定(&S)", {"音源の設定(&P)", "サウンドフォントの選択(&F)...", "標準のサウンドフォントに戻す(&D)"},
         {"曲と同名のサウンドフォントを使う(&M)"}},
        {"ヘルプ(&H)", {"バージョン情報...(&A)"}},
    };
    const QList<QAction*> menus = window->MenuBar()->actions();
    // ASSERT rather than EXPECT, because the loop below indexes menus by the expected count.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(menus[m]->text(), Q(expected[m].title));
        QStringList items;
        const QList<QAction*> actions = menus[m]->menu()->actions();
        // Every action joins the list, with separators as empty strings to match the "" entries.
        // The enabled, non-checkable and no-shortcut checks apply only to the menu's own items.
        // For the Operation menu only indices 0 and 1 are checked this way; index 2 onward is only
        // listed.
        for (qsizetype i = 0; i < actions.size(); ++i) {
            items << (actions[i]->isSeparator() ? QString() : actions[i]->text());
            if (i >= static_cast<qsizetype>(expected[m].items.size())) continue;
            EXPECT_TRUE(actions[i]->isEnabled());
            EXPECT_FALSE(actions[i]->isCheckable());
            EXPECT_TRUE(actions[i]->shortcut().isEmpty());
        }
        QStringList wanted;
        for (const char* item : expected[m].items) wanted << Q(item);
        for (const char* item : expected[m].added) wanted << Q(item);
        // Streaming the title names the menu whose list differs.
        EXPECT_EQ(items, wanted) << expected[m].title;
    }
}

TEST_F(WindowTest, TheWindowIsFixedWithThreeReadOnlyFields)
{
    EXPECT_EQ(window->windowTitle(), "Tamsel");
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    QStringList labels;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->parentWidget()->objectName() != "transportRow") labels << label->text();
    EXPECT_THAT(labels, ElementsAre(Q("曲名"), Q("著作権"), Q("コメント")));
    for (const char* name : {"titleField", "copyrightField"}) {
        EXPECT_TRUE(window->findChild<QLineEdit*>(name)->isReadOnly()) << name;
        EXPECT_TRUE(Field(name).isEmpty()) << name;
    }
    EXPECT_TRUE(Comment()->isReadOnly());
    // Both scroll bars of the comment are visible even while it is empty.
    EXPECT_TRUE(Comment()->verticalScrollBar()->isVisible());
    EXPECT_TRUE(Comment()->horizontalScrollBar()->isVisible());
    // The fields line up one under the other, the comment below them and taller.
    const QRect title = window->findChild<QLineEdit*>("titleField")->geometry();
    const QRect copyright = window->findChild<QLineEdit*>("copyrightField")->geometry();
    EXPECT_EQ(title.left(), copyright.left());
    EXPECT_LT(title.bottom(), copyright.top());
    EXPECT_LT(copyright.bottom(), Comment()->geometry().top());
    // The comment must be taller than three single-line fields stacked together.
    EXPECT_GT(Comment()->height(), 3 * title.height());
}

TEST_F(WindowTest, OpeningSongsFillsTheFields)
{
    const auto pmr = folder / "tune.pmr";
    // The Comment value holds a backslash-r-backslash-n pair as text. The window turns it into a
    // real line break, which gives two blocks.
    WriteBytes(pmr, PellomarFile(u"Title=夜の曲\r\nBuilder=作者\r\nComment=一行目\\r\\n二行目\r\n"));
    OpenFromMenu(pmr);
    EXPECT_EQ(Field("titleField"), Q("夜の曲"));
    EXPECT_EQ(Field("copyrightField"), Q("作者"));
    EXPECT_EQ(Comment()->toPlainText(), Q("一行目\n二行目"));
    EXPECT_EQ(Comment()->blockCount(), 2);

    const auto mid = folder / "曲.mid";
    WriteBytes(mid, SmfFile("", "(C) Someone"));
    OpenFromMenu(mid);
    EXPECT_EQ(Field("titleField"), Q("曲.mid"));
    EXPECT_EQ(Field("copyrightField"), Q("(C) Someone"));
    EXPECT_EQ(Comment()->toPlainText(), Q("一行目\n二行目")) << "an SMF keeps the comment";
}

TEST_F(WindowTest, CancelLeavesTheFieldsAsTheyWere)
{
    const auto pmr = folder / "tune.pmr";
    WriteBytes(pmr, PellomarFile(u"Title=Tune\r\n"));
    OpenFromMenu(pmr);
    Trigger("ファイル(&F)", "開く(&O)");  // answered with Cancel
    EXPECT_EQ(Field("titleField"), "Tune");
    // The earlier song is still the one loaded, since its play file keeps the tune_tamsel.tmp name
    // derived from tune.pmr.
    EXPECT_EQ(window->Commands().PlayFile(), folder / "tune_tamsel.tmp");
}

TEST_F(WindowTest, AFileThatCannotBeOpenedShowsTheMessageBox)
{
    // A real message box is shown, so its text, caption, icon and buttons can be read before OK
    // closes it.
    dialogs.realMessages = true;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> buttons;
    // The callback reads the box while it is open and clicks OK, so the menu action can return.
    ModalAnswer<QMessageBox> answer([&](QMessageBox& box) {
        text = box.text();
        title = box.windowTitle();
        icon = box.icon();
        buttons = box.buttons();
        box.button(QMessageBox::Ok)->click();
    });
    // The file was never written, so the open fails and the warning is shown.
    OpenFromMenu(folder / "missing.pmr");
    ASSERT_TRUE(answer.Answered());
    // kOpenFailedText is used as a byte view, so its length is passed explicitly.
    EXPECT_EQ(text, QString::fromUtf8(kOpenFailedText.data(), static_cast<qsizetype>(kOpenFailedText.size())));
    EXPECT_EQ(title, "Tamsel");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons.size(), 1);
    // A failed open leaves the fields empty.
    EXPECT_TRUE(Field("titleField").isEmpty());
}

TEST_F(WindowTest, ADroppedFileOpensLikeOpen)
{
    const auto pmr = folder / "dropped.pmr";
    WriteBytes(pmr, PellomarFile(u"Title=Dropped\r\n"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(pmr.string()))});
    const QPoint inside = window->rect().center();
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    // The enter event's acceptance is checked before the drop is sent by hand, since it decides
    // whether a real drag reaches the drop.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    // Flushes queued events in case the drop handler posts the open instead of doing it at once.
    QApplication::processEvents();
    EXPECT_EQ(Field("titleField"), "Dropped");

    QMimeData web;
    // A non-file URL must be refused as early as drag-enter.
    web.setUrls({QUrl("https://example.invalid/song.mid")});
    QDragEnterEvent remote(inside, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &remote);
    EXPECT_FALSE(remote.isAccepted()) << "only local files are taken";
}

TEST_F(WindowTest, PlayAndStopReachTheEngine)
{
    const auto pmr = folder / "tune.pmr";
    WriteBytes(pmr, PellomarFile(u"Title=Tune\r\n"));
    OpenFromMenu(pmr);
    Trigger("操作(&O)", "再生(&P)");
    EXPECT_TRUE(engine.IsPlaying());
    // Playing writes the play copy into the folder, and stopping removes it again.
    EXPECT_TRUE(std::filesystem::exists(folder / "tune_tamsel.tmp"));
    Trigger("操作(&O)", "停止(&S)");
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(std::filesystem::exists(folder / "tune_tamsel.tmp"));
}

TEST_F(WindowTest, SaveFromTheMenuWritesTheSong)
{
    const auto mid = folder / "in.mid";
    const std::string smf = SmfFile("Saved", "");
    WriteBytes(mid, smf);
    OpenFromMenu(mid);
    // The scripted save chooser answers with out.mid, which must then hold the opened SMF byte for
    // byte.
    dialogs.saveAnswers.push_back(folder / "out.mid");
    Trigger("ファイル(&F)", "SMF形式で保存(&S)");
    EXPECT_EQ(ReadBytes(folder / "out.mid"), smf);
}

TEST_F(WindowTest, EveryWayOfClosingTearsPlaybackDown)
{
    struct Case {
        const char* what;
        const char* focus;  // object name of the focused field
        std::function<void(CTamselDlg&)> act;
        bool closes;
    };
    // Builds an action that sends a key press to whatever has focus, falling back to the dialog
    // itself.
    const auto key = [](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [code, modifiers](CTamselDlg& dlg) {
            QKeyEvent press(QEvent::KeyPress, code, modifiers);
            QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &dlg, &press);
        };
    };
    // Return or keypad Enter in a line edit closes the window, but Return in the multi-line
    // comment must not; Esc closes even from the comment.
    const std::vector<Case> cases = {
        {"Enter in the title field", "titleField", key(Qt::Key_Return), true},
        {"keypad Enter in the copyright field", "copyrightField", key(Qt::Key_Enter, Qt::KeypadModifier), true},
        {"Enter in the comment field", "commentField", key(Qt::Key_Return), false},
        {"Esc in the comment field", "commentField", key(Qt::Key_Escape), true},
        {"the close box", "titleField", [](CTamselDlg& dlg) { dlg.close(); }, true},
        {"Exit", "titleField", [](CTamselDlg& dlg) { test::Trigger(dlg, "ファイル(&F)", "終了(&X)"); }, true},
    };
    const auto pmr = folder / "tune.pmr";
    WriteBytes(pmr, PellomarFile(u"Title=Tune\r\n"));
    // Each case builds its own synthesizer, engine and window, so closing in one case cannot
    // affect the next.
    for (const Case& c : cases) {
        RecordingSynthesizer caseSynth = ThreePortSynthesizer();
        PlaybackEngine caseEngine(caseSynth, messages);
        CTamselDlg dlg(caseEngine, dialogs, folder.Path());
        dlg.show();
        // The window is made active so that focus can land on the chosen field, which the ASSERT
        // below confirms.
        QApplication::setActiveWindow(&dlg);
        dialogs.openAnswers.push_back(pmr);
        // The commands are called directly, skipping the menu; OnOpen consumes the path queued
        // just above.
        dlg.Commands().OnOpen();
        dlg.Commands().OnPlay();
        ASSERT_TRUE(caseEngine.IsPlaying()) << c.what;
        dlg.findChild<QWidget*>(c.focus)->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), dlg.findChild<QWidget*>(c.focus)) << c.what;

        c.act(dlg);

        // A closing case must hide the window, leave the engine Closed and not playing, and delete
        // the play file; a case that does not close must leave all of this running.
        EXPECT_EQ(dlg.isVisible(), !c.closes) << c.what;
        EXPECT_EQ(caseEngine.State() == PlaybackState::Closed, c.closes) << c.what;
        EXPECT_EQ(caseEngine.IsPlaying(), !c.closes) << c.what;
        EXPECT_EQ(std::filesystem::exists(folder / "tune_tamsel.tmp"), !c.closes) << c.what;
        // Releases whatever playback is left before the next case builds another engine over the
        // same play file name.
        dlg.Commands().TearDown();
    }
}

TEST_F(WindowTest, MessageBoxesHaveOneOkTheirIconAndTheCaption)
{
    struct Case {
        std::function<void(QtUserDialogs&)> show;
        QMessageBox::Icon icon;
    };
    const std::vector<Case> cases = {
        {[](QtUserDialogs& d) { d.ShowWarning("一時ファイルの作成に失敗しました。"); }, QMessageBox::Warning},
        {[](QtUserDialogs& d) { d.ShowError("cannot read /x: Input/output error"); }, QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        // A fresh QtUserDialogs parented to the window is made for each case.
        QtUserDialogs real(window.get());
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        qsizetype buttons = 0;
        ModalAnswer<QMessageBox> answer([&](QMessageBox& box) {
            icon = box.icon();
            title = box.windowTitle();
            buttons = box.buttons().size();
            box.button(QMessageBox::Ok)->click();
        });
        c.show(real);
        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(title, "Tamsel");
        EXPECT_EQ(buttons, 1);
    }
}

// Qt shows bytes that are not UTF-8 as replacement characters; the file
// layer still gets the name's own bytes.
TEST_F(WindowTest, ANameThatIsNotUtf8ReachesTheFileFromDropAndChooser)
{
    // A file name holding bytes that are not valid UTF-8, written through std::filesystem so the
    // name on disk keeps those bytes.
    const std::string name = "s\xE9\xFFng.pmr";
    const auto pmr = folder / name;
    WriteBytes(pmr, PellomarFile(u"Title=Latin\r\n"));

    QMimeData data;
    // The URL is built from the percent-encoded raw bytes, with '/' left unescaped, rather than
    // from a QString, which would not keep them.
    data.setUrls({QUrl::fromEncoded(QByteArray("file://") +
                                    QByteArray::fromStdString(pmr.string()).toPercentEncoding("/"))});
    const QPoint inside = window->rect().center();
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QApplication::processEvents();
    EXPECT_EQ(Field("titleField"), "Latin");

    QtUserDialogs real(window.get());
    ModalAnswer<QFileDialog> choose([&](QFileDialog& chooser) {
        chooser.setDirectory(QString::fromStdString(folder.Path().string()));
        // QFile::decodeName turns the raw bytes into the QString form Qt uses for file names, so
        // the selection maps back to the same bytes on disk.
        chooser.selectFile(QFile::decodeName(QByteArray::fromStdString(name)));
        QMetaObject::invokeMethod(&chooser, "accept");
    });
    // Qt's own chooser accepts such a name only where it need not exist.
    EXPECT_EQ(real.ChooseFileToSave({{"All Files (*)"}, "", "", false}), pmr);
}

TEST_F(WindowTest, TheOpenChooserOffersItsTypesAndGivesThePathOrNothing)
{
    const auto pmr = folder / "tune.pmr";
    WriteBytes(pmr, "PLMR");
    QtUserDialogs real(window.get());
    const FileChooserRequest request{{"Pellomar Data Files (*.pmr)", "All Files (*)"}, "", "", false};

    QStringList filters;
    QString selected;
    ModalAnswer<QFileDialog> cancel([&](QFileDialog& chooser) {
        filters = chooser.nameFilters();
        selected = chooser.selectedNameFilter();
        chooser.reject();
    });
    // Rejecting yields an empty optional, and the first filter is the one preselected.
    EXPECT_FALSE(real.ChooseFileToOpen(request).has_value());
    EXPECT_THAT(filters, ElementsAre("Pellomar Data Files (*.pmr)", "All Files (*)"));
    EXPECT_EQ(selected, "Pellomar Data Files (*.pmr)");

    ModalAnswer<QFileDialog> choose([&](QFileDialog& chooser) {
        chooser.setDirectory(QString::fromStdString(folder.Path().string()));
        chooser.selectFile("tune.pmr");
        QMetaObject::invokeMethod(&chooser, "accept");
    });
    // Accepting with tune.pmr selected yields its full path in the folder.
    EXPECT_EQ(real.ChooseFileToOpen(request), pmr);

    // The next chooser opens where this one was left.
    QString startedIn;
    // No folder is named in the request, so the save chooser must start where the open chooser was
    // left.
    ModalAnswer<QFileDialog> next([&](QFileDialog& chooser) {
        startedIn = chooser.directory().absolutePath();
        chooser.reject();
    });
    EXPECT_FALSE(real.ChooseFileToSave(request).has_value());
    EXPECT_EQ(startedIn, QString::fromStdString(folder.Path().string()));

    // One that names a folder opens there instead.
    TempFolder songs;
    FileChooserRequest inSongs = request;
    // Naming initialFolder overrides the remembered folder.
    inSongs.initialFolder = songs.Path();
    ModalAnswer<QFileDialog> there([&](QFileDialog& chooser) {
        startedIn = chooser.directory().absolutePath();
        chooser.reject();
    });
    EXPECT_FALSE(real.ChooseFileToSave(inSongs).has_value());
    EXPECT_EQ(startedIn, QString::fromStdString(songs.Path().string()));
}

TEST_F(WindowTest, TheSaveChooserOffersNoTitleAddsMidAndAsksBeforeReplacing)
{
    QtUserDialogs real(window.get());
    // With this request the name field starts as NoTitle, and accepting it unchanged yields
    // NoTitle.mid, so the mid suffix is added to the plain name.
    const FileChooserRequest request{{"Standard MIDI Files (*.mid)", "All Files (*)"}, "mid", "NoTitle", true};
    const QString dir = QString::fromStdString(folder.Path().string());

    QString offered;
    ModalAnswer<QFileDialog> accept([&](QFileDialog& chooser) {
        chooser.setDirectory(dir);
        offered = chooser.findChild<QLineEdit*>("fileNameEdit")->text();
        QMetaObject::invokeMethod(&chooser, "accept");
    });
    EXPECT_EQ(real.ChooseFileToSave(request), folder / "NoTitle.mid");
    EXPECT_EQ(offered, "NoTitle");

    WriteBytes(folder / "NoTitle.mid", "old");
    bool asked = false;
    // The confirmation answer is set up inside the chooser's callback, just before accept. That
    // way it catches the replace question raised by accept and no earlier box. The unique_ptr
    // keeps it alive after the callback returns.
    std::unique_ptr<ModalAnswer<QMessageBox>> confirm;
    ModalAnswer<QFileDialog> replace([&](QFileDialog& chooser) {
        chooser.setDirectory(dir);
        chooser.selectFile("NoTitle.mid");
        confirm = std::make_unique<ModalAnswer<QMessageBox>>([&](QMessageBox& box) {
            asked = true;
            box.button(QMessageBox::Yes)->click();
        });
        QMetaObject::invokeMethod(&chooser, "accept");
    });
    EXPECT_EQ(real.ChooseFileToSave(request), folder / "NoTitle.mid");
    // Answering Yes to the question lets the existing path through as the result.
    EXPECT_TRUE(asked);
}

TEST(PortSetDlgTest, ListsThePortsInOrderAndHandsBackTheChoice)
{
    const std::vector<std::u16string> ports = {u"Synth B", u"MIDI Out A", u"音源 C"};
    struct Case {
        const char* what;
        std::function<void(CPortSetDlg&)> act;
        // The dialog's result: the chosen row, -1 when accepted with no row selected, or nullopt
        // when dismissed.
        std::optional<int> result;
    };
    const std::vector<Case> cases = {
        {"OK unchanged", [](CPortSetDlg& d) { d.findChild<QPushButton*>()->click(); }, 1},
        {"another row", [](CPortSetDlg& d) { d.List()->setCurrentRow(2); d.accept(); }, 2},
        {"nothing selected", [](CPortSetDlg& d) { d.List()->clearSelection(); d.accept(); }, -1},
        {"Cancel",
         [](CPortSetDlg& d) {
             for (QPushButton* button : d.findChildren<QPushButton*>())
                 if (button->text() == Q("キャンセル")) button->click();
         },
         std::nullopt},
        {"Esc", [](CPortSetDlg& d) {
             d.List()->setCurrentRow(0);
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &esc);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        QtUserDialogs real;
        QStringList listed;
        // Starts at -2 so that a callback that never ran cannot pass for a row.
        int selectedRow = -2;
        QString title;
        ModalAnswer<CPortSetDlg> answer([&](CPortSetDlg& dialog) {
            title = dialog.windowTitle();
            for (int row = 0; row < dialog.List()->count(); ++row) listed << dialog.List()->item(row)->text();
            const auto rows = dialog.List()->selectionModel()->selectedRows();
            selectedRow = rows.isEmpty() ? -1 : rows.first().row();
            c.act(dialog);
        });
        EXPECT_EQ(real.ChoosePort(ports, 1), c.result) << c.what;
        EXPECT_EQ(title, Q("音源の設定"));
        EXPECT_THAT(listed, ElementsAre("Synth B", "MIDI Out A", Q("音源 C")));
        // The current index passed to ChoosePort, 1, is preselected before any case acts.
        EXPECT_EQ(selectedRow, 1);
    }
}

TEST_F(WindowTest, ThePortMenuSwitchesThePortOnlyWhenTheChoiceChanged)
{
    dialogs.realPorts = true;
    // A negative row accepts without moving off the preselected port in use.
    const auto choose = [&](int row) {
        ModalAnswer<CPortSetDlg> answer([row](CPortSetDlg& dialog) {
            if (row >= 0) dialog.List()->setCurrentRow(row);
            dialog.accept();
        });
        Trigger("設定(&S)", "音源の設定(&P)");
        EXPECT_TRUE(answer.Answered());
    };
    // Counts the CreatePort calls the synthesizer has recorded so far; a port switch adds exactly
    // one.
    const auto created = [&] {
        return std::count_if(synth.Calls().begin(), synth.Calls().end(),
                             [](const std::string& call) { return call.starts_with("CreatePort("); });
    };
    const auto before = created();
    // Accepting the port already in use must create no port. Choosing row 2 must create one and
    // become the engine's port index.
    choose(-1);  // OK on the port in use
    EXPECT_EQ(created(), before);
    choose(2);
    EXPECT_EQ(created(), before + 1);
    EXPECT_EQ(engine.PortIndex(), 2);
}

TEST_F(WindowTest, TheAboutBoxShowsTheIconNameAndVersion)
{
    QString title;
    QStringList texts;
    bool icon = false;
    ModalAnswer<CAboutDlg> answer([&](CAboutDlg& about) {
        title = about.windowTitle();
        // A label with a pixmap counts as the icon, and the labels with text must be only the name
        // and version line.
        for (QLabel* label : about.findChildren<QLabel*>()) {
            if (!label->pixmap().isNull()) icon = true;
            if (!label->text().isEmpty()) texts << label->text();
        }
        // The about box's single push button closes it, so the menu action returns.
        about.findChild<QPushButton*>()->click();
    });
    Trigger("ヘルプ(&H)", "バージョン情報...(&A)");
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(title, Q("バージョン情報"));
    EXPECT_THAT(texts, ElementsAre("Tamsel Ver 1.001"));
    EXPECT_TRUE(icon);
}

}  // namespace
}  // namespace tamsel::app::test
