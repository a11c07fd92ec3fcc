// The one worker thread of a wizard screen.
#include "app/QtScreenWorker.h"

#include <QMetaObject>

namespace quillon {

void QtScreenWorker::start(std::function<void()> job, std::function<void()> ended) {
    thread = std::thread([this, job = std::move(job), ended = std::move(ended)] {
        job();
        QMetaObject::invokeMethod(
            screen,
            [this, ended] {
                // A screen that waited for its worker already is on its way out.
                if (!running()) return;
                wait();
                ended();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace quillon
