#pragma once

#include <QDialog>

#include "app/logic/user_dialogs.h"

class QDoubleSpinBox;

namespace tamsel::app {

// A small dialog asking for one number: a labelled spin box, OK and Cancel.
class CNumberDlg final : public QDialog {
    Q_OBJECT

public:
    explicit CNumberDlg(const NumberRequest& request, QWidget* parent = nullptr);

    [[nodiscard]] QDoubleSpinBox* SpinBox() const noexcept { return m_SpinBox; }
    [[nodiscard]] double Value() const;

private:
    QDoubleSpinBox* m_SpinBox = nullptr;
};

}  // namespace tamsel::app
