#include "app/audio_options_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/dialog_units.h"

namespace tamsel::app {

namespace {

// Fills `box` with `values` shown as `unit` after the number, and selects
// `current` (the first where it is not among them).
void Fill(QComboBox& box, std::initializer_list<int> values, const char* unit, int current)
{
    for (const int value : values) {
        box.addItem(QString::number(value) + QString::fromUtf8(unit), value);
        if (value == current) box.setCurrentIndex(box.count() - 1);
    }
}

}  // namespace

CAudioOptionsDlg::CAudioOptionsDlg(const AudioFileOptions& offered, bool bitsApply, QWidget* parent) : QDialog(parent)
{
    setObjectName("CAudioOptionsDlg");
    setWindowTitle(QString::fromUtf8("音声ファイルの設定"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont(9));
    const DialogUnits units(font());
    setFixedSize(units.Size(160, 66));

    auto* rateLabel = new QLabel(QString::fromUtf8("サンプリング周波数(&R):"), this);
    rateLabel->setGeometry(units.Rect(7, 9, 80, 10));
    m_SampleRate = new QComboBox(this);
    Fill(*m_SampleRate, {44100, 48000}, " Hz", offered.sampleRate);
    m_SampleRate->setGeometry(units.Rect(90, 7, 63, 13));
    rateLabel->setBuddy(m_SampleRate);

    auto* bitsLabel = new QLabel(QString::fromUtf8("量子化ビット数(&B):"), this);
    bitsLabel->setGeometry(units.Rect(7, 26, 80, 10));
    m_Bits = new QComboBox(this);
    Fill(*m_Bits, {16, 24}, " bit", offered.bits);
    m_Bits->setGeometry(units.Rect(90, 24, 63, 13));
    bitsLabel->setBuddy(m_Bits);
    // FLAC and Ogg Vorbis choose their own; the choice stays for the next WAV.
    bitsLabel->setEnabled(bitsApply);
    m_Bits->setEnabled(bitsApply);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(units.Rect(47, 45, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
    cancel->setGeometry(units.Rect(103, 45, 50, 14));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_SampleRate->setFocus();
}

AudioFileOptions CAudioOptionsDlg::Options() const
{
    return {.sampleRate = m_SampleRate->currentData().toInt(), .bits = m_Bits->currentData().toInt()};
}

}  // namespace tamsel::app
