#pragma once

#include <QWidget>

namespace pondril {

// A plain view whose origin is its top-left corner. Qt's widgets already are; the class keeps
// the one name the sidebar list, the calendar and the popover lists share.
class FlippedView : public QWidget {
    Q_OBJECT
public:
    explicit FlippedView(QWidget* parent = nullptr) : QWidget(parent) {}
};

} // namespace pondril
