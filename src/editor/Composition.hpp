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
// their way to the focused control, in every window of the program.
//
// A composition that closes without a commit was cancelled (Escape, or its letters erased).
// Qt's IBus plugin still keeps its text then and sends it with the next commit, which Qt
// itself asks for whenever the keyboard moves: the filter has the input method reset, so
// that what was cancelled never comes back.
class CompositionWatch final : public QObject {
public:
    explicit CompositionWatch(App& app);

    bool isOpen() const { return open_; }
    // The composition was committed or dropped.
    void closed() { open_ = false; }

    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    void dropCancelled();

    QPointer<App> app_;
    bool open_ = false;
    bool dropPending_ = false;
};

} // namespace pondril
