#pragma once

#include <QRect>
#include <QString>

#include "app/dialog_units.h"

class QDialog;

namespace tamsel::app {

// Sets up one of the program's small fixed-size dialogs: a title bar with
// only the close button, the 9 pt dialog font, `width` by `height` dialog
// units. Gives the units its controls are laid out in.
DialogUnits SetUpSmallDialog(QDialog& dialog, const char* objectName, const QString& title, int width, int height);

// OK, the default button, at `ok` and キャンセル at `cancel`; they accept and
// reject the dialog.
void AddOkCancel(QDialog& dialog, const QRect& ok, const QRect& cancel);

}  // namespace tamsel::app
