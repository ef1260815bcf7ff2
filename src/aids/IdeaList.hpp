#pragma once

#include <QPushButton>
#include <QString>

#include <functional>

namespace pondril {

// One row of a thinking-aid list: what it shows and what clicking it does. Actions hold the
// App weakly and do nothing once it is gone.
struct IdeaRow {
    QString title;
    QString subtitle;
    std::function<void()> action;
};

// A list row's button: clicking it runs `callback`, if one is set.
class IdeaButton : public QPushButton {
    Q_OBJECT
public:
    explicit IdeaButton(QWidget* parent = nullptr);

    std::function<void()> callback;

    void invoke();
};

} // namespace pondril
