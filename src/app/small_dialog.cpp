/*
 * Builds the frame shared by the program's small fixed-size dialogs, and the OK and cancel buttons
 * they close with.
 */
#include "app/small_dialog.h"

#include <QDialog>
#include <QPushButton>

namespace tamsel::app {

DialogUnits SetUpSmallDialog(QDialog& dialog, const char* objectName, const QString& title, int width, int height)
{
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    // Keeps only the title, system menu and close button, so there is no minimise or maximise.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint);
    dialog.setFont(DialogFont(9));
    // The units come from the font just set, so the fixed size and the caller's control rectangles
    // scale with it.
    const DialogUnits units(dialog.font());
    dialog.setFixedSize(units.Size(width, height));
    return units;
}

void AddOkCancel(QDialog& dialog, const QRect& ok, const QRect& cancel)
{
    // The dialog is the button's Qt parent and deletes it.
    auto* okButton = new QPushButton(QStringLiteral("OK"), &dialog);
    okButton->setGeometry(ok);
    okButton->setDefault(true);
    QObject::connect(okButton, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto* cancelButton = new QPushButton(QString::fromUtf8("キャンセル"), &dialog);
    cancelButton->setGeometry(cancel);
    // With auto-default off, focusing cancel does not make it the default, so Enter still presses
    // OK.
    cancelButton->setAutoDefault(false);
    QObject::connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
}

}  // namespace tamsel::app
