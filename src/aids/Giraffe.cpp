// The giraffe mascot: placing it at launch, its menu, hiding and showing it, and its nods
// while the user types.
#include "aids/GiraffeFloat.hpp"
#include "editor/App.hpp"
#include "platform/PopupMenu.hpp"
#include "platform/Services.hpp"

#include <QMainWindow>
#include <QMenu>

#include <algorithm>

namespace pondril {

namespace {

// The stored fraction under `key`, or `fallback` when nothing is stored there.
double storedFraction(Services& services, const QString& key, double fallback) {
    const QVariant value = services.defaultValue(key);
    return value.isValid() ? value.toDouble() : fallback;
}

} // namespace

void App::installMascot() {
    if (mascot || !window)
        return;
    QWidget* content = window->centralWidget();
    if (!content)
        return;
    const double fx = storedFraction(services, "giraffeX", 0.94);
    const double fy = storedFraction(services, "giraffeY", 0.07);
    const double w = content->width();
    const double h = content->height();
    const double x = std::max(12.0, std::min(w - 68, fx * (w - 56)));
    const double y = std::max(38.0, std::min(h - 120, fy * (h - 56)));

    auto* giraffe = new GiraffeFloat(services, QPointF(x, y), content);
    QPointer<App> self(this);
    giraffe->tapped = [self] {
        if (self)
            self->mascotMenu();
    };
    giraffe->raise(); // in front of the views there now
    mascot = giraffe;
    giraffe->setVisible(!services.defaultValue("giraffeHidden").toBool());
}

QMenu* App::makeMascotMenu() {
    auto* menu = new QMenu;
    onChosen(menu->addAction("✦ 灵感抽签"), this, [this] { drawInspiration(); });
    onChosen(menu->addAction("看看待延展"), this, [this] { mascotRevisit(); });
    onChosen(menu->addAction("让长颈鹿休息"), this, [this] { hideGiraffe(); });
    return menu;
}

void App::mascotMenu() {
    if (!mascot)
        return;
    mascot->nod();
    // Its top left corner 4 points above the giraffe's.
    popupMenu.popUp(makeMascotMenu(), mascot->mapToGlobal(QPoint(0, -4)));
}

void App::showGiraffe() {
    installMascot();
    if (mascot)
        mascot->show();
    services.setDefaultValue("giraffeHidden", false);
    if (mascot)
        mascot->nod();
    mascotMenu();
}

QWidget* App::mascotView() const {
    return mascot && mascot->isVisible() ? mascot : nullptr;
}

void App::hideGiraffe() {
    if (mascot)
        mascot->hide();
    services.setDefaultValue("giraffeHidden", true);
}

void App::respondMascot() {
    if (!mascot || mascot->isHidden())
        return;
    const Date now = Date::now();
    if (!(now - lastMascotResponse > 25))
        return;
    lastMascotResponse = now;
    mascot->nod();
}

} // namespace pondril
