#pragma once

#include <QObject>
#include <QPointer>

namespace pondril {

class App;

// An input method composes text apart from the text of the control it is typed into: while
// "zhong" shows as 中, not yet chosen, the control's text and every change it reports leave
// 中 out until the input method commits it. The platform's own fields commit a composition
// before any command that redraws a field or moves the keyboard; here `App::commitComposition`
// does, and this filter on the application object calls it before every mouse press reaches
// its widget. It also tells whether a composition is open, from the input method events on
// their way to the focused control.
class CompositionWatch final : public QObject {
public:
    explicit CompositionWatch(App& app);

    bool isOpen() const { return open_; }
    // The composition was committed or dropped.
    void closed() { open_ = false; }

    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    QPointer<App> app_;
    bool open_ = false;
};

} // namespace pondril
