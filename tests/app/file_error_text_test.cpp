/*
 * Checks that FileErrorText builds a three-line message: what the operation could not do, the
 * path, and the reason in Japanese for a set of errno values.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/logic/file_error_text.h"

namespace tamsel::app {
namespace {

TEST(FileErrorText, SaysWhatFailedOnWhichFileAndWhyInJapanese)
{
    struct Case {
        FileOperation operation;
        int errorNumber;
        const char* text;
    };
    // EBUSY and EWOULDBLOCK share one reason, and kNotARegularFile, which is not an errno value,
    // has its own.
    for (const Case& c : {
             Case{FileOperation::Open, EACCES, "ファイルを開けませんでした。\n/m/a.mid\nアクセスが許可されていません。"},
             Case{FileOperation::Read, ENOENT, "ファイルを読み込めませんでした。\n/m/a.mid\nファイルまたはフォルダが見つかりません。"},
             Case{FileOperation::Write, ENOSPC, "ファイルに書き込めませんでした。\n/m/a.mid\nディスクの空き容量が足りません。"},
             Case{FileOperation::Create, EROFS, "ファイルを作成できませんでした。\n/m/a.mid\n読み取り専用のファイルシステムです。"},
             Case{FileOperation::Create, ENAMETOOLONG, "ファイルを作成できませんでした。\n/m/a.mid\nファイル名が長すぎます。"},
             Case{FileOperation::Delete, EISDIR, "ファイルを削除できませんでした。\n/m/a.mid\nファイルではなくフォルダです。"},
             Case{FileOperation::Delete, EBUSY, "ファイルを削除できませんでした。\n/m/a.mid\nほかのプログラムが使用中です。"},
             Case{FileOperation::Open, EWOULDBLOCK, "ファイルを開けませんでした。\n/m/a.mid\nほかのプログラムが使用中です。"},
             Case{FileOperation::Open, kNotARegularFile, "ファイルを開けませんでした。\n/m/a.mid\n通常のファイルではありません。"},
             // A rare reason keeps the system's words.
             Case{FileOperation::Check, EOVERFLOW,
                  "ファイルを確認できませんでした。\n/m/a.mid\n理由: Value too large for defined data type"},
         }) {
        // The error number is streamed so a failing row can be told apart, since the path is the
        // same in every case.
        EXPECT_EQ(FileErrorText(c.operation, "/m/a.mid", c.errorNumber), c.text) << c.errorNumber;
    }
}

}  // namespace
}  // namespace tamsel::app
