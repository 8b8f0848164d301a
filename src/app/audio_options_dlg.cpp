#include "app/audio_options_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "app/small_dialog.h"

namespace tamsel::app {

namespace {

// A labelled row at `top` (dialog units) whose box offers `values`, each
// shown with `unit`, and selects `current` (the first where it is not
// among them). A row not `enabled` is greyed out, label and box.
QComboBox* AddChoiceRow(QDialog& dialog, const DialogUnits& units, int top, const char* label,
                        std::initializer_list<int> values, const char* unit, int current, bool enabled = true)
{
    auto* caption = new QLabel(QString::fromUtf8(label), &dialog);
    caption->setGeometry(units.Rect(7, top + 2, 80, 10));
    auto* box = new QComboBox(&dialog);
    for (const int value : values) {
        box->addItem(QString::number(value) + QString::fromUtf8(unit), value);
        if (value == current) box->setCurrentIndex(box->count() - 1);
    }
    box->setGeometry(units.Rect(90, top, 63, 13));
    caption->setBuddy(box);
    caption->setEnabled(enabled);
    box->setEnabled(enabled);
    return box;
}

}  // namespace

CAudioOptionsDlg::CAudioOptionsDlg(const AudioFileOptions& offered, bool bitsApply, std::string_view heard, QWidget* parent)
    : QDialog(parent)
{
    const DialogUnits units =
        SetUpSmallDialog(*this, "CAudioOptionsDlg", QString::fromUtf8("音声ファイルの設定"), 160, 128);
    m_SampleRate = AddChoiceRow(*this, units, 7, "サンプリング周波数(&R):", {44100, 48000}, " Hz", offered.sampleRate);
    // FLAC and Ogg Vorbis choose their own bits; the choice stays for the next WAV.
    m_Bits = AddChoiceRow(*this, units, 24, "量子化ビット数(&B):", {16, 24}, " bit", offered.bits, bitsApply);
    // What is heard now, shown only: the window's transport changes it.
    auto* group = new QGroupBox(QString::fromUtf8("再生中の設定"), this);
    group->setGeometry(units.Rect(7, 42, 146, 50));
    m_Heard = new QLabel(QString::fromUtf8(heard.data(), static_cast<qsizetype>(heard.size())), group);
    m_Heard->setGeometry(units.Rect(6, 10, 134, 38));
    m_Heard->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_AsWritten = new QCheckBox(QString::fromUtf8("楽譜どおりに書き出す(&W)"), this);
    m_AsWritten->setGeometry(units.Rect(7, 96, 146, 10));
    m_AsWritten->setChecked(offered.asWritten);
    m_Heard->setEnabled(!offered.asWritten);
    connect(m_AsWritten, &QCheckBox::toggled, m_Heard, [this](bool asWritten) { m_Heard->setEnabled(!asWritten); });
    AddOkCancel(*this, units.Rect(47, 109, 50, 14), units.Rect(103, 109, 50, 14));
    m_SampleRate->setFocus();
}

AudioFileOptions CAudioOptionsDlg::Options() const
{
    return {.sampleRate = m_SampleRate->currentData().toInt(), .bits = m_Bits->currentData().toInt(), .asWritten = m_AsWritten->isChecked()};
}

}  // namespace tamsel::app
