#include "app/audio_options_dlg.h"

#include <QComboBox>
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

CAudioOptionsDlg::CAudioOptionsDlg(const AudioFileOptions& offered, bool bitsApply, QWidget* parent) : QDialog(parent)
{
    const DialogUnits units =
        SetUpSmallDialog(*this, "CAudioOptionsDlg", QString::fromUtf8("音声ファイルの設定"), 160, 66);
    m_SampleRate = AddChoiceRow(*this, units, 7, "サンプリング周波数(&R):", {44100, 48000}, " Hz", offered.sampleRate);
    // FLAC and Ogg Vorbis choose their own bits; the choice stays for the next WAV.
    m_Bits = AddChoiceRow(*this, units, 24, "量子化ビット数(&B):", {16, 24}, " bit", offered.bits, bitsApply);
    AddOkCancel(*this, units.Rect(47, 45, 50, 14), units.Rect(103, 45, 50, 14));
    m_SampleRate->setFocus();
}

AudioFileOptions CAudioOptionsDlg::Options() const
{
    return {.sampleRate = m_SampleRate->currentData().toInt(), .bits = m_Bits->currentData().toInt()};
}

}  // namespace tamsel::app
