// The wizard's side of WorkerHost: a worker's reports become queued signals on the
// screen's thread, and its messages and questions wait there for the user.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "base/WorkerHost.h"

namespace quillon {

class MessageService;

class QtWorkerHost : public QObject, public WorkerHost {
    Q_OBJECT

public:
    QtWorkerHost(MessageService& messages, QObject* parent);
    ~QtWorkerHost() override;

    void progressRange(std::int64_t low, std::int64_t high) override;
    void progressPosition(std::int64_t value) override;
    void status(const std::string& text) override;
    void fileSizeLine(const std::string& text) override;
    void message(const std::string& text) override;
    bool question(const std::string& text) override;

    // Lets a worker that waits for an answer go on (as No), and answers every later
    // message at once: called before the screen waits for its worker to end.
    void release();

signals:
    void progressRangeChanged(qint64 low, qint64 high);
    void progressPositionChanged(qint64 value);
    void statusChanged(const QString& text);
    void fileSizeLineChanged(const QString& text);

private:
    struct Pending;
    bool ask(bool isQuestion, const std::string& text);
    bool showBox(bool isQuestion, const std::string& text);
    bool onOwnThread() const;

    MessageService& messages;
    std::mutex mutex;
    std::vector<std::shared_ptr<Pending>> pending;
    bool released = false;
};

}  // namespace quillon
