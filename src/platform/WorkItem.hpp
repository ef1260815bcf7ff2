#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace pondril {

// A delayed, cancellable piece of work on the main event loop. A cancelled item never runs;
// destroying an item cancels it.
class WorkItem {
public:
    // Runs `work` once, `seconds` from now, unless cancelled first.
    static std::unique_ptr<WorkItem> schedule(double seconds, std::function<void()> work);

    ~WorkItem();
    void cancel();
    bool isCancelled() const { return cancelled_; }

private:
    WorkItem() = default;
    QTimer timer_;
    std::function<void()> work_;
    bool cancelled_ = false;
};

} // namespace pondril
