// The wizard's side of WorkerHost.
#include "app/QtWorkerHost.h"

#include <QThread>
#include <algorithm>

#include "base/MessageService.h"

namespace quillon {

struct QtWorkerHost::Pending {
    bool done = false;
    bool answer = false;
    std::condition_variable answered;
};

QtWorkerHost::QtWorkerHost(MessageService& messages, QObject* parent) : QObject(parent), messages(messages) {}

QtWorkerHost::~QtWorkerHost() { release(); }

void QtWorkerHost::progressRange(std::int64_t low, std::int64_t high) { emit progressRangeChanged(low, high); }

void QtWorkerHost::progressPosition(std::int64_t value) { emit progressPositionChanged(value); }

void QtWorkerHost::status(const std::string& text) { emit statusChanged(QString::fromStdString(text)); }

void QtWorkerHost::fileSizeLine(const std::string& text) { emit fileSizeLineChanged(QString::fromStdString(text)); }

void QtWorkerHost::message(const std::string& text) { ask(false, text); }

bool QtWorkerHost::question(const std::string& text) { return ask(true, text); }

bool QtWorkerHost::onOwnThread() const { return QThread::currentThread() == thread(); }

// A question's answer, or true once a message was read.
bool QtWorkerHost::showBox(bool isQuestion, const std::string& text) {
    if (isQuestion) return messages.question(text);
    messages.information(text);
    return true;
}

// From the screen's thread the box opens at once; from a worker the call is queued
// behind the reports sent before it, and the worker waits for the answer.
bool QtWorkerHost::ask(bool isQuestion, const std::string& text) {
    if (onOwnThread()) return showBox(isQuestion, text);
    auto waiting = std::make_shared<Pending>();
    std::unique_lock lock(mutex);
    if (released) return false;
    pending.push_back(waiting);
    lock.unlock();
    QMetaObject::invokeMethod(
        this,
        [this, waiting, isQuestion, text] {
            {
                // Released meanwhile: the worker went on without an answer.
                std::lock_guard guard(mutex);
                if (waiting->done) return;
            }
            const bool answer = showBox(isQuestion, text);
            std::lock_guard guard(mutex);
            waiting->done = true;
            waiting->answer = answer;
            waiting->answered.notify_all();
            pending.erase(std::remove(pending.begin(), pending.end(), waiting), pending.end());
        },
        Qt::QueuedConnection);
    lock.lock();
    waiting->answered.wait(lock, [&] { return waiting->done; });
    return waiting->answer;
}

void QtWorkerHost::release() {
    std::lock_guard lock(mutex);
    released = true;
    for (const auto& waiting : pending) {
        waiting->done = true;
        waiting->answer = false;
        waiting->answered.notify_all();
    }
    pending.clear();
}

}  // namespace quillon
