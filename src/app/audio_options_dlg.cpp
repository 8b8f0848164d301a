#include "app/audio_options_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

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

// A labelled row at `top` whose spin box takes `low` to `high`, shown with `unit`.
QSpinBox* AddSpinRow(QDialog& dialog, const DialogUnits& units, int top, const char* label, int low, int high, int current,
                     const char* unit)
{
    auto* caption = new QLabel(QString::fromUtf8(label), &dialog);
    caption->setGeometry(units.Rect(7, top + 2, 80, 10));
    auto* box = new QSpinBox(&dialog);
    box->setRange(low, high);
    box->setValue(std::clamp(current, low, high));
    box->setSuffix(QString::fromUtf8(unit));
    box->setGeometry(units.Rect(90, top, 63, 13));
    caption->setBuddy(box);
    return box;
}

}  // namespace

CAudioOptionsDlg::CAudioOptionsDlg(const AudioFileOptions& offered, bool bitsApply, std::string_view heard, bool songLoops,
                                   QWidget* parent)
    : QDialog(parent), m_Offered(offered)
{
    // The loop rows go below the check box, where the song marks its own loop.
    const int loopRows = songLoops ? 34 : 0;
    const DialogUnits units =
        SetUpSmallDialog(*this, "CAudioOptionsDlg", QString::fromUtf8("音声ファイルの設定"), 160, 128 + loopRows);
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
    if (songLoops) {
        m_Loops = AddSpinRow(*this, units, 110, "ループの回数(&L):", 1, 99, offered.loops, " 回");
        m_Fade = AddSpinRow(*this, units, 127, "フェードアウト(&F):", 0, 60, offered.fadeSeconds, " 秒");
    }
    AddOkCancel(*this, units.Rect(47, 109 + loopRows, 50, 14), units.Rect(103, 109 + loopRows, 50, 14));
    m_SampleRate->setFocus();
}

AudioFileOptions CAudioOptionsDlg::Options() const
{
    return {.sampleRate = m_SampleRate->currentData().toInt(),
            .bits = m_Bits->currentData().toInt(),
            .asWritten = m_AsWritten->isChecked(),
            .loops = m_Loops ? m_Loops->value() : m_Offered.loops,
            .fadeSeconds = m_Fade ? m_Fade->value() : m_Offered.fadeSeconds};
}

}  // namespace tamsel::app
