#include "app/progress_run.h"

#include <atomic>
#include <exception>
#include <thread>

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

namespace tamsel::app {

bool RunBehindProgressBox(QProgressDialog& box, const UserDialogs::ProgressWork& work)
{
    box.setWindowModality(Qt::WindowModal);
    box.setMinimumDuration(0);
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.setValue(0);

    std::atomic<int> step{0};
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    QEventLoop loop;
    std::jthread worker([&](std::stop_token stop) {
        try {
            work(stop, [&](double fraction) { step.store(static_cast<int>(fraction * kProgressSteps)); });
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
    });
    bool cancelled = false;
    // The box hides at once; the loop runs on until the work has stopped.
    QObject::connect(&box, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        worker.request_stop();
    });
    // The worker is polled rather than signalled: it touches no Qt object.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done.load()) {
            loop.quit();
            return;
        }
        box.setValue(step.load());
    });
    poll.start(30);
    box.show();
    loop.exec();
    worker.join();
    box.hide();
    if (failure) std::rethrow_exception(failure);
    return !cancelled;
}

}  // namespace tamsel::app
