#include "editor/Composition.hpp"

#include "editor/App.hpp"
#include "platform/Services.hpp"

#include <QCoreApplication>
#include <QInputMethodEvent>

namespace pondril {

CompositionWatch::CompositionWatch(App& app) : QObject(&app), app_(&app) {}

bool CompositionWatch::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::InputMethod:
        open_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        break;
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

void App::watchComposition() {
    if (!composition)
        qApp->installEventFilter(composition = new CompositionWatch(*this));
}

void App::commitComposition() {
    if (!composition || !composition->isOpen())
        return;
    // Closed first: the commit arrives as an input method event while this runs, and the
    // text it reports may lead to another call.
    composition->closed();
    services.commitComposition();
}

} // namespace pondril
