/*
 * Builds a modal prompt for one number from a NumberRequest. The request's texts, limits, step and
 * starting value set up a single spin box laid out in dialog units. The caller reads Value() once
 * exec() has been accepted.
 */
#include "app/number_dlg.h"

#include <QDoubleSpinBox>
#include <QLabel>

#include "app/small_dialog.h"

namespace tamsel::app {

namespace {

// Converts using the string's own length, so bytes after an embedded zero byte are kept.
QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CNumberDlg::CNumberDlg(const NumberRequest& request, QWidget* parent) : QDialog(parent)
{
    const DialogUnits units = SetUpSmallDialog(*this, "CNumberDlg", FromUtf8(request.title), 130, 50);

    auto* label = new QLabel(FromUtf8(request.label), this);
    label->setGeometry(units.Rect(7, 9, 40, 10));

    m_SpinBox = new QDoubleSpinBox(this);
    // Decimals go first and the value goes last: the spin box rounds its range and value to its
    // decimals and clamps the value into the range, so a value set earlier could be altered.
    m_SpinBox->setDecimals(request.decimals);
    m_SpinBox->setRange(request.minimum, request.maximum);
    m_SpinBox->setSingleStep(request.step);
    m_SpinBox->setSuffix(FromUtf8(request.suffix));
    m_SpinBox->setValue(request.value);
    m_SpinBox->setGeometry(units.Rect(48, 7, 75, 13));
    label->setBuddy(m_SpinBox);

    AddOkCancel(*this, units.Rect(17, 28, 50, 14), units.Rect(73, 28, 50, 14));

    // Focus and selection let typing replace the starting value at once.
    m_SpinBox->setFocus();
    m_SpinBox->selectAll();
}

double CNumberDlg::Value() const { return m_SpinBox->value(); }

}  // namespace tamsel::app
