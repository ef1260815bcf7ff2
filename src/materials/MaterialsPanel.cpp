// Opening the materials panel of a node beside its field.
#include "editor/App.hpp"

#include "editor/MapScrollView.hpp"
#include "editor/NodeField.hpp"
#include "editor/Tree.hpp"
#include "materials/MaterialsController.hpp"
#include "platform/Popover.hpp"

#include <QMainWindow>

namespace pondril {

void App::openMaterials(const Uuid& id) {
    std::optional<Thought> node = thought(id, roots);
    if (!node)
        return;
    auto found = fields.find(id);
    if (found == fields.end())
        return; // not on screen, e.g. inside a folded branch
    if (materialsPopover) {
        materialsPopover->closePopover();
        materialsPopover->deleteLater(); // replaced below; nothing else holds it
    }

    auto* controller = new MaterialsController;
    controller->node = std::move(node);
    controller->app = this;
    controller->recordID = active;
    controller->loadView();
    auto* popover = new Popover(controller, QSize(420, 480), window);
    // The note editor must be able to take the keyboard once the user clicks into it.
    popover->setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
    materialsController = controller;
    materialsPopover = popover;

    NodeField* field = found->second;
    QRect bounds = scroll->mapFromScene(field->frame()).boundingRect();
    popover->showRelativeTo(bounds, scroll->viewport(), Popover::Edge::maxX);
}

void App::refreshMaterialsFiles() {
    if (materialsController)
        materialsController->refreshFiles();
}

} // namespace pondril
