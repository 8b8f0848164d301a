#pragma once

// TamselCommands::Guarded, for the files that implement TamselCommands.
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/logic/file_error_text.h"
#include "app/logic/tamsel_commands.h"
#include "io/file.h"
#include "text/unicode.h"

namespace tamsel::app {

// Errors that end a command are shown and the program goes on. Programming
// errors (std::logic_error) are not caught.
template <typename Action>
void TamselCommands::Guarded(Action&& action)
{
    // A command queued before the window closed finds playback gone.
    if (m_TornDown) return;
    try {
        std::forward<Action>(action)();
    } catch (const FileError& error) {
        // Bytes of the name that are not UTF-8 show as replacement characters.
        const std::string shownPath = Utf16ToUtf8(Utf8ToUtf16(error.Path().native()));
        m_Dialogs.ShowError(FileErrorText(error.Operation(), shownPath, error.ErrorNumber()));
    } catch (const std::runtime_error& error) {
        m_Dialogs.ShowError(error.what());
    } catch (const std::bad_alloc&) {
        m_Dialogs.ShowError("メモリが不足しています。");
    }
}

}  // namespace tamsel::app
