#include "platform/WorkItem.hpp"

namespace pondril {

std::unique_ptr<WorkItem> WorkItem::schedule(double seconds, std::function<void()> work) {
    std::unique_ptr<WorkItem> item(new WorkItem);
    item->work_ = std::move(work);
    item->timer_.setSingleShot(true);
    item->timer_.setTimerType(Qt::PreciseTimer);
    WorkItem* raw = item.get();
    QObject::connect(&item->timer_, &QTimer::timeout, [raw] {
        if (raw->cancelled_)
            return;
        // The work may destroy the item (by replacing the field that owns it): run a copy.
        auto work = raw->work_;
        if (work)
            work();
    });
    item->timer_.start(static_cast<int>(seconds * 1000.0 + 0.5));
    return item;
}

WorkItem::~WorkItem() { cancel(); }

void WorkItem::cancel() {
    cancelled_ = true;
    timer_.stop();
}

} // namespace pondril
