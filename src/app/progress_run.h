#pragma once

#include "app/logic/user_dialogs.h"

class QProgressDialog;

namespace tamsel::app {

inline constexpr int kProgressSteps = 1000;

// Runs `work` on a worker thread while `box` shows its progress (0 to
// kProgressSteps) modally; the box's Cancel asks the work to stop. Returns
// when the work has ended: true unless cancelled; rethrows what it threw.
bool RunBehindProgressBox(QProgressDialog& box, const UserDialogs::ProgressWork& work);

}  // namespace tamsel::app
