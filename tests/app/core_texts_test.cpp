/*
 * Checks the tables that turn the core's result codes into the window's Japanese texts. For engine
 * messages and read faults, each listed code must give exactly the text shown, and every value
 * below the matching count constant must give non-empty text without throwing; playlist faults get
 * only that second check. The last test reads the built-in synthesizer's port description from a
 * settings store made in an empty temporary folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/logic/core_texts.h"
#include "app/logic/soundfont_messages.h"
#include "app/logic/tamsel_commands.h"
#include "scripted_dialogs.h"
#include "support/temp_folder.h"

namespace tamsel::app {
namespace {

// Every code the core reports has its text in the window, word for word the
// one the window has always shown.
TEST(CoreTexts, EveryEngineMessageHasTheWindowsText)
{
    const std::pair<EngineMessage, const char*> table[] = {
        {EngineMessage::PortActivationFailed, "音源の初期化に失敗しました。\n他のプログラムで使用していないか確認してください。"},
        {EngineMessage::PlayFileCreateFailed, "一時ファイルの作成に失敗しました。"},
        {EngineMessage::PlayFileLoadFailed, "一時ファイルのロードに失敗しました。"},
        {EngineMessage::NoPort, "使用できる音源が見つかりませんでした。"},
        {EngineMessage::MessageTooLong,
         "この音源に送れない長さのシステムエクスクルーシブメッセージがあります。\nそのメッセージを省いて再生します。"},
        {EngineMessage::CannotPlay, "音源が使用できないため再生できません。"},
        {EngineMessage::MessagesLost, "音源が受け取りきれなかったため、一部のメッセージを省いて再生しました。"},
    };
    // Streaming int(message) names the failing code, since the Japanese texts alone do not tell
    // which row broke.
    for (const auto& [message, text] : table) EXPECT_EQ(EngineMessageText(message), text) << int(message);
    for (std::size_t i = 0; i < kEngineMessageCount; ++i) {
        // Casting each index below kEngineMessageCount reaches codes the table above leaves out,
        // so a code with no text fails here as long as the count grows with the enum.
        EXPECT_NO_THROW(EXPECT_FALSE(EngineMessageText(static_cast<EngineMessage>(i)).empty())) << i;
    }
}

TEST(CoreTexts, EveryReadFaultHasTheWindowsText)
{
    const std::pair<ReadFault, const char*> table[] = {
        {ReadFault::HeaderChunk, "ヘッダチャンクエラー"},
        {ReadFault::TrackChunk, "トラックチャンクエラー"},
        {ReadFault::ReadFailed, "ファイルの読み込みに失敗しました。"},
        {ReadFault::DataCheck, "データチェックエラー"},
        {ReadFault::Format, "フォーマットエラー"},
        {ReadFault::FrameRate, "SMPTEフレームレートエラー"},
        {ReadFault::RiffChunk, "RIFFチャンクエラー"},
        {ReadFault::EmbeddedSoundFont, "埋め込みサウンドフォントが壊れています。選択中のサウンドフォントで再生します。"},
        {ReadFault::EmbeddedDls, "埋め込みDLSには対応していません。選択中のサウンドフォントで再生します。"},
        {ReadFault::RiffLength, "RIFFチャンクの長さがファイルの終わりを越えています。読み込める部分から曲を読み込みます。"},
    };
    for (const auto& [fault, text] : table) EXPECT_EQ(ReadFaultText(fault), text) << int(fault);
    for (std::size_t i = 0; i < kReadFaultCount; ++i) {
        EXPECT_NO_THROW(EXPECT_FALSE(ReadFaultText(static_cast<ReadFault>(i)).empty())) << i;
    }
}

TEST(CoreTexts, EveryPlaylistFaultHasAText)
{
    // Playlist fault texts have no fixed wording to match here, only the rule that none is empty.
    for (std::size_t i = 0; i < kPlaylistFaultCount; ++i) {
        EXPECT_NO_THROW(EXPECT_FALSE(PlaylistFaultText(static_cast<PlaylistFault>(i)).empty())) << i;
    }
}

TEST(CoreTexts, TheBuiltInSynthesizerKeepsItsJapaneseName)
{
    tamsel::test::TempFolder folder;
    SettingsStore settings(folder / "settings.conf");
    test::ScriptedDialogs dialogs;
    DialogMessageSink messages(dialogs);
    EXPECT_EQ(WindowBuiltInSynth(settings, messages).portDescription, u"内蔵ソフトウェア音源 (FluidSynth)");
}

}  // namespace
}  // namespace tamsel::app
