/*
 * Builds the window's three-line error text for a file operation: what failed, the shown path, and
 * a reason. Common errno values and two file-layer codes get fixed Japanese sentences; any other
 * number falls back to the text FileErrorReason gives for it.
 */
#include "app/logic/file_error_text.h"

#include <cerrno>

namespace tamsel::app {

namespace {

const char* Failure(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Open: return "ファイルを開けませんでした。";
    case FileOperation::Create: return "ファイルを作成できませんでした。";
    // Read and Seek share one sentence, and Write and Close another.
    case FileOperation::Read:
    case FileOperation::Seek: return "ファイルを読み込めませんでした。";
    case FileOperation::Write:
    case FileOperation::Close: return "ファイルに書き込めませんでした。";
    case FileOperation::Check: return "ファイルを確認できませんでした。";
    case FileOperation::Delete: return "ファイルを削除できませんでした。";
    }
    // Reached only for a value outside the enumerators.
    return "ファイルを扱えませんでした。";
}

const char* Reason(int errorNumber)
{
    switch (errorNumber) {
    case EACCES:
    case EPERM: return "アクセスが許可されていません。";
    case ENOENT: return "ファイルまたはフォルダが見つかりません。";
    case ENOSPC:
    case EDQUOT: return "ディスクの空き容量が足りません。";
    case EROFS: return "読み取り専用のファイルシステムです。";
    case ENAMETOOLONG: return "ファイル名が長すぎます。";
    case EISDIR: return "ファイルではなくフォルダです。";
    case ENOTEMPTY: return "フォルダで、中にファイルがあります。";
    case ENOTDIR: return "途中のフォルダがフォルダではありません。";
    // Busy files, busy executables and would-block locks all read as in use by another program.
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return "ほかのプログラムが使用中です。";
    case EFBIG: return "ファイルが大きすぎます。";
    case EIO: return "入出力エラーが起きました。";
    case ELOOP: return "シンボリックリンクが循環しています。";
    case kNotARegularFile: return "通常のファイルではありません。";
    case kFifoWithoutReader: return "この FIFO を読んでいるプログラムがありません。";
    // Null makes FileErrorText fall back to the system's text for the number, after a "理由: "
    // prefix.
    default: return nullptr;
    }
}

}  // namespace

std::string FileErrorText(FileOperation operation, const std::string& shownPath, int errorNumber)
{
    std::string text = Failure(operation);
    text += "\n";
    text += shownPath;
    text += "\n";
    if (const char* reason = Reason(errorNumber)) text += reason;
    else text += "理由: " + FileErrorReason(errorNumber);
    return text;
}

}  // namespace tamsel::app
