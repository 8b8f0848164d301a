#pragma once

#include <QDialog>

#include "app/logic/user_dialogs.h"

#include <string_view>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace tamsel::app {

// Asks how an audio file is written: its sample rate and, for WAV and FLAC, the bits
// of a sample; shows the playback settings it is rendered with, and offers to
// render the song as written instead. OK and Cancel.
class CAudioOptionsDlg final : public QDialog {
    Q_OBJECT

public:
    // `songLoops`: the song marks its own loop; the dialog asks too how often
    // it plays and how long the fade after it takes.
    CAudioOptionsDlg(const AudioFileOptions& offered, bool bitsApply, std::string_view heard, bool songLoops,
                     QWidget* parent = nullptr);

    [[nodiscard]] QComboBox* SampleRateBox() const noexcept { return m_SampleRate; }
    [[nodiscard]] QComboBox* BitsBox() const noexcept { return m_Bits; }
    [[nodiscard]] QLabel* HeardLabel() const noexcept { return m_Heard; }
    [[nodiscard]] QCheckBox* AsWrittenBox() const noexcept { return m_AsWritten; }
    // Null unless the song marks its own loop.
    [[nodiscard]] QSpinBox* LoopsBox() const noexcept { return m_Loops; }
    [[nodiscard]] QSpinBox* FadeBox() const noexcept { return m_Fade; }
    [[nodiscard]] AudioFileOptions Options() const;

private:
    QComboBox* m_SampleRate = nullptr;
    QComboBox* m_Bits = nullptr;
    QLabel* m_Heard = nullptr;
    QCheckBox* m_AsWritten = nullptr;
    QSpinBox* m_Loops = nullptr;
    QSpinBox* m_Fade = nullptr;
    AudioFileOptions m_Offered;
};

}  // namespace tamsel::app
