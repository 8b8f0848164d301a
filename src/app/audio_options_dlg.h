#pragma once

#include <QDialog>

#include "app/logic/user_dialogs.h"

class QComboBox;

namespace tamsel::app {

// Asks how an audio file is written: its sample rate and, for WAV and FLAC, the bits
// of a sample. OK and Cancel.
class CAudioOptionsDlg final : public QDialog {
    Q_OBJECT

public:
    CAudioOptionsDlg(const AudioFileOptions& offered, bool bitsApply, QWidget* parent = nullptr);

    [[nodiscard]] QComboBox* SampleRateBox() const noexcept { return m_SampleRate; }
    [[nodiscard]] QComboBox* BitsBox() const noexcept { return m_Bits; }
    [[nodiscard]] AudioFileOptions Options() const;

private:
    QComboBox* m_SampleRate = nullptr;
    QComboBox* m_Bits = nullptr;
};

}  // namespace tamsel::app
