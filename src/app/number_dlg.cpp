#include "app/number_dlg.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "app/dialog_units.h"

namespace tamsel::app {

namespace {

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CNumberDlg::CNumberDlg(const NumberRequest& request, QWidget* parent) : QDialog(parent)
{
    setObjectName("CNumberDlg");
    setWindowTitle(FromUtf8(request.title));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont(9));
    const DialogUnits units(font());
    setFixedSize(units.Size(130, 50));

    auto* label = new QLabel(FromUtf8(request.label), this);
    label->setGeometry(units.Rect(7, 9, 40, 10));

    m_SpinBox = new QDoubleSpinBox(this);
    m_SpinBox->setDecimals(request.decimals);
    m_SpinBox->setRange(request.minimum, request.maximum);
    m_SpinBox->setSingleStep(request.step);
    m_SpinBox->setSuffix(FromUtf8(request.suffix));
    m_SpinBox->setValue(request.value);
    m_SpinBox->setGeometry(units.Rect(48, 7, 75, 13));
    label->setBuddy(m_SpinBox);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(units.Rect(17, 28, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
    cancel->setGeometry(units.Rect(73, 28, 50, 14));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_SpinBox->setFocus();
    m_SpinBox->selectAll();
}

double CNumberDlg::Value() const { return m_SpinBox->value(); }

}  // namespace tamsel::app
