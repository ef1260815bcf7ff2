#pragma once

#include "editor/FlippedView.hpp"
#include "model/Date.hpp"

#include <functional>

namespace pondril {

// The month calendar of the sidebar; reports a picked day through `onDay`.
class HistoryCalendar : public FlippedView {
    Q_OBJECT
public:
    explicit HistoryCalendar(QWidget* parent = nullptr) : FlippedView(parent) {}

    std::function<void(Date)> onDay;
};

} // namespace pondril
