// The export flow through the real window, chooser answered, progress box real.
#include <cstdlib>
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/audio_options_dlg.h"
#include "app/qt_user_dialogs.h"
#include "app/tamsel_dlg.h"
#include "command_fixture.h"
#include "modal_answer.h"
#include "song_files.h"

namespace tamsel::app::test {
namespace {

// Choosers answered by the test; the progress box is the real one.
class RealProgress final : public ScriptedDialogs {
public:
    // Only RunWithProgress goes to this real dialog object; every other chooser still answers from
    // the script the test fills. SetUp gives it the window as parent.
    QtUserDialogs real;
    bool RunWithProgress(std::string_view text, const ProgressWork& work) override { return real.RunWithProgress(text, work); }
};

// A song of a held organ note, `seconds` long at 120 bpm.
std::string OrganSmf(int seconds)
{
    // The note lasts seconds × 960 ticks; for 20 seconds that is 19200 ticks.
    const std::uint32_t ticks = static_cast<std::uint32_t>(seconds) * 960;
    std::string track("\x00\xC0\x13\x00\x90\x3C\x64", 7);
    // Writes the length as a three-byte variable-length number, seven bits per byte, the first two
    // with the top bit set to say more follows: 19200 gives 0x81, 0x96, 0x00. Three bytes hold at
    // most 2^21 − 1 ticks, so songs up to 2184 seconds.
    track += static_cast<char>(0x80 | ((ticks >> 14) & 0x7F));
    track += static_cast<char>(0x80 | ((ticks >> 7) & 0x7F));
    track += static_cast<char>(ticks & 0x7F);
    track += std::string("\x80\x3C\x00\x00\xFF\x2F\x00", 7);
    std::string smf("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk", 18);
    // The track chunk's length goes in as four bytes, most significant first, between the MTrk tag
    // and the events.
    for (int shift = 24; shift >= 0; shift -= 8) smf += static_cast<char>((track.size() >> shift) & 0xFF);
    return smf + track;
}

class ExportWindowTest : public ::testing::Test {
protected:
    // The window is built here, after every member it borrows, and the real progress dialog gets
    // it as parent so the box opens over it.
    void SetUp() override
    {
        window = std::make_unique<CTamselDlg>(engine, dialogs, folder.Path());
        dialogs.real.SetParent(window.get());
        window->show();
    }
    // Destroys the window first, while the engine, dialogs and synthesizer it refers to still
    // exist.
    void TearDown() override { window.reset(); }

    // The save path and default audio options are queued before the menu item fires, because the
    // export asks for them while trigger() runs. The item is found by its Japanese text, so
    // renaming it leaves the export untriggered and the checks that follow fail.
    void Export(const std::filesystem::path& song, const std::filesystem::path& target)
    {
        window->Commands().OpenFile(song);
        dialogs.saveAnswers.push_back(target);
        dialogs.audioOptionAnswers.push_back(AudioFileOptions{});
        for (QAction* menu : window->MenuBar()->actions())
            for (QAction* item : menu->menu()->actions())
                if (item->text() == QString::fromUtf8("音声ファイルに書き出し(&W)...")) item->trigger();
    }

    // Names of everything left in the temporary folder, so a test can tell that no partial or
    // temporary file stayed behind.
    std::vector<std::filesystem::path> Files() const
    {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
        return names;
    }

    // Members are built in this order and later ones hold references to earlier ones: messages to
    // dialogs, engine to synth and messages.
    TempFolder folder;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    RealProgress dialogs;
    DialogMessageSink messages{dialogs};
    PlaybackEngine engine{synth, messages};
    std::unique_ptr<CTamselDlg> window;
};

TEST_F(ExportWindowTest, ProgressBoxShowsWhileTheWindowStaysResponsiveThenTheFileIsThere)
{
    WriteBytes(folder / "organ.mid", OrganSmf(20));
    int seenAt = -1;
    bool windowAnswered = false;
    // The handler gets the open progress box; posting a queued call to the window from there shows
    // the event loop keeps running during the render, because windowAnswered turns true only if
    // that call is delivered.
    ModalAnswer<QProgressDialog> watch([&](QProgressDialog& box) {
        seenAt = box.value();
        EXPECT_EQ(box.labelText(), QString::fromUtf8("音声ファイルに書き出しています...\n曲の長さ: 0:20（このあと余韻を最長 10 秒）"));
        EXPECT_TRUE(box.isModal());
        // Events reach the window while the render runs.
        QMetaObject::invokeMethod(window.get(), [&] { windowAnswered = true; }, Qt::QueuedConnection);
    });
    Export(folder / "organ.mid", folder / "organ.wav");
    EXPECT_TRUE(watch.Answered());
    EXPECT_GE(seenAt, 0);
    EXPECT_TRUE(windowAnswered);
    EXPECT_THAT(dialogs.errors, ::testing::IsEmpty());
    // The output starts with a RIFF header, and only the song and the output are left in the
    // folder.
    EXPECT_EQ(ReadBytes(folder / "organ.wav").substr(0, 4), "RIFF");
    EXPECT_THAT(Files(), ::testing::UnorderedElementsAre("organ.mid", "organ.wav"));
}

TEST_F(ExportWindowTest, CancelStopsTheRenderAndLeavesNoFile)
{
    WriteBytes(folder / "organ.mid", OrganSmf(600));
    // Clicks the box's push button, which must be labelled キャンセル, as soon as the box shows.
    ModalAnswer<QProgressDialog> cancel([](QProgressDialog& box) {
        auto* button = box.findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8("キャンセル"));
        button->click();
    });
    const auto started = std::chrono::steady_clock::now();
    Export(folder / "organ.mid", folder / "organ.ogg");
    EXPECT_TRUE(cancel.Answered());
    // Ten minutes of sound would take several seconds to render.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_THAT(dialogs.errors, ::testing::IsEmpty());
    // Cancelling leaves no error box and no organ.ogg, not even a partial one.
    EXPECT_THAT(Files(), ::testing::ElementsAre("organ.mid"));
}

// The real options dialog starts from what it is offered and hands back what
// the user leaves chosen; the bits are locked where the format has none.
TEST(AudioOptionsDlgTest, HandsBackTheChosenRateAndBitsOrNothing)
{
    // Each case gives the options offered, whether bits apply, what the handler does to the
    // dialog, and the result expected, nullopt when it is cancelled.
    struct Case {
        const char* what;
        AudioFileOptions offered;
        bool bitsApply;
        std::function<void(CAudioOptionsDlg&)> act;
        std::optional<AudioFileOptions> result;
    };
    const auto ok = [](CAudioOptionsDlg& dialog) { dialog.findChild<QPushButton*>()->click(); };
    const std::vector<Case> cases = {
        {"OK unchanged", {.sampleRate = 48000, .bits = 24}, true, ok, AudioFileOptions{.sampleRate = 48000, .bits = 24}},
        {"both changed",
         {},
         true,
         [&](CAudioOptionsDlg& dialog) {
             // From default options, index 1 of each box gives 48000 Hz and 24 bits.
             dialog.SampleRateBox()->setCurrentIndex(1);
             dialog.BitsBox()->setCurrentIndex(1);
             ok(dialog);
         },
         AudioFileOptions{.sampleRate = 48000, .bits = 24}},
        {"Cancel", {}, true, [](CAudioOptionsDlg& dialog) { dialog.reject(); }, std::nullopt},
        {"bits locked", {.sampleRate = 44100, .bits = 24}, false,
         [&](CAudioOptionsDlg& dialog) {
             EXPECT_FALSE(dialog.BitsBox()->isEnabled());
             ok(dialog);
         },
         AudioFileOptions{.sampleRate = 44100, .bits = 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QtUserDialogs real;
        QString shownRate;
        // The rate shown is captured before the case acts, so it tells which entry the box starts
        // on.
        ModalAnswer<CAudioOptionsDlg> answer([&](CAudioOptionsDlg& dialog) {
            EXPECT_EQ(dialog.windowTitle().toStdString(), "音声ファイルの設定");
            EXPECT_EQ(dialog.BitsBox()->isEnabled(), c.bitsApply);
            shownRate = dialog.SampleRateBox()->currentText();
            c.act(dialog);
        });
        const auto result = real.ChooseAudioFileOptions(c.offered, c.bitsApply, "", false);
        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(result, c.result);
        // The box must open on the offered rate, written as its number plus " Hz".
        EXPECT_EQ(shownRate, QString::number(c.offered.sampleRate) + " Hz");
    }
}

// The playback settings are shown, greyed while the song is to be rendered
// as written; the check box comes back in the options.
TEST(AudioOptionsDlgTest, ShowsWhatIsHeardAndHandsBackTheAsWrittenChoice)
{
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered);
        QtUserDialogs real;
        // The check box starts as offered; the heard-settings label is enabled only while the box
        // is unchecked, and one click flips both.
        ModalAnswer<CAudioOptionsDlg> answer([&](CAudioOptionsDlg& dialog) {
            EXPECT_EQ(dialog.HeardLabel()->text().toStdString(), "速度: 1.50 倍\n移調: -2");
            EXPECT_EQ(dialog.AsWrittenBox()->text().toStdString(), "楽譜どおりに書き出す(&W)");
            EXPECT_EQ(dialog.AsWrittenBox()->isChecked(), offered);
            EXPECT_EQ(dialog.HeardLabel()->isEnabled(), !offered);
            dialog.AsWrittenBox()->click();
            EXPECT_EQ(dialog.HeardLabel()->isEnabled(), offered);
            dialog.findChild<QPushButton*>()->click();
        });
        const auto result = real.ChooseAudioFileOptions({.asWritten = offered}, true, "速度: 1.50 倍\n移調: -2", false);
        ASSERT_TRUE(answer.Answered());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->asWritten, !offered);
    }
}

// A song that marks its own loop is asked how often it plays and how long
// the fade takes; the numbers come back in the options.
TEST(AudioOptionsDlgTest, OffersTheLoopsAndTheFadeOnlyForASongWithLoopPoints)
{
    for (const bool songLoops : {false, true}) {
        SCOPED_TRACE(songLoops);
        QtUserDialogs real;
        ModalAnswer<CAudioOptionsDlg> answer([&](CAudioOptionsDlg& dialog) {
            // The loop and fade boxes exist only when the last argument says the song has loop
            // points; otherwise the accessors give nullptr.
            ASSERT_EQ(dialog.LoopsBox() != nullptr, songLoops);
            ASSERT_EQ(dialog.FadeBox() != nullptr, songLoops);
            if (songLoops) {
                EXPECT_EQ(dialog.LoopsBox()->value(), 2);
                dialog.LoopsBox()->setValue(4);
                dialog.FadeBox()->setValue(0);
            }
            dialog.findChild<QPushButton*>()->click();
        });
        const auto result = real.ChooseAudioFileOptions({}, true, "", songLoops);
        ASSERT_TRUE(answer.Answered());
        ASSERT_TRUE(result);
        // Without loop points the options keep their defaults of two loops and an eight-second
        // fade; with them, the values set above come back.
        EXPECT_EQ(result->loops, songLoops ? 4 : 2);
        EXPECT_EQ(result->fadeSeconds, songLoops ? 0 : 8);
    }
}

}  // namespace
}  // namespace tamsel::app::test
