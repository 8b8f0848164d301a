#pragma once

#include <QDialog>

#include "app/logic/user_dialogs.h"

#include <string_view>

class QCheckBox;
class QComboBox;
class QLabel;

namespace tamsel::app {

// Asks how an audio file is written: its sample rate and, for WAV and FLAC, the bits
// of a sample; shows the playback settings it is rendered with, and offers to
// render the song as written instead. OK and Cancel.
class CAudioOptionsDlg final : public QDialog {
    Q_OBJECT

public:
    CAudioOptionsDlg(const AudioFileOptions& offered, bool bitsApply, std::string_view heard, QWidget* parent = nullptr);

    [[nodiscard]] QComboBox* SampleRateBox() const noexcept { return m_SampleRate; }
    [[nodiscard]] QComboBox* BitsBox() const noexcept { return m_Bits; }
    [[nodiscard]] QLabel* HeardLabel() const noexcept { return m_Heard; }
    [[nodiscard]] QCheckBox* AsWrittenBox() const noexcept { return m_AsWritten; }
    [[nodiscard]] AudioFileOptions Options() const;

private:
    QComboBox* m_SampleRate = nullptr;
    QComboBox* m_Bits = nullptr;
    QLabel* m_Heard = nullptr;
    QCheckBox* m_AsWritten = nullptr;
};

}  // namespace tamsel::app
