#include "editor/Composition.hpp"

#include "editor/App.hpp"
#include "platform/Services.hpp"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTimer>

namespace pondril {

CompositionWatch::CompositionWatch(App& app) : QObject(&app), app_(&app) {}

bool CompositionWatch::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::InputMethod: {
        // The view and then the scene see each event; only the first changes anything.
        const auto* step = static_cast<QInputMethodEvent*>(event);
        const bool wasOpen = open_;
        open_ = !step->preeditString().isEmpty();
        if (wasOpen && !open_ && step->commitString().isEmpty())
            dropCancelled();
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press may select another node, open another record or move the keyboard: what
        // was composed reaches the text it was typed into first.
        if (open_ && app_)
            app_->commitComposition();
        break;
    default:
        break;
    }
    return false;
}

void CompositionWatch::dropCancelled() {
    // Once the input method's own handling of the event is over: Fcitx 5 commits on reset
    // what it last showed, until that handling has forgotten it. A composition opened again
    // by then is the user's new one and stays.
    if (dropPending_)
        return;
    dropPending_ = true;
    QTimer::singleShot(0, this, [this] {
        dropPending_ = false;
        if (!open_ && app_)
            app_->services.resetComposition();
    });
}

void App::watchComposition() {
    if (!composition)
        qApp->installEventFilter(composition = new CompositionWatch(*this));
}

void App::commitComposition() {
    if (!composition || !composition->isOpen())
        return;
    // The commit arrives as an input method event while this runs, which closes the
    // composition, so that the text it reports, leading to another call, commits nothing twice.
    services.commitComposition();
    // fcitx5-qt ignores a commit; it commits its composition only when reset.
    if (composition->isOpen())
        services.resetComposition();
    composition->closed();
}

} // namespace pondril
